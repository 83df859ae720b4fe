#!/bin/sh
# shellcheck disable=SC2317 # the cases are called by name
# End-to-end sweeps of the built tool: the state it inherits from what
# starts it: signals ignored or blocked (as nohup, make and ninja start
# programs), standard streams closed, non-blocking, or a pipe already
# full.
# sweep_inherited_test.sh BINARY GOLDEN_DIR CASE runs one; sweep_inherited_test.sh --list names them.
# What a case checks, and when it is skipped: cli_common.sh, sweep_common.sh.

cases="
	signals_ignored_or_blocked
	started_as_make_starts_it
	streams_closed
	streams_pipes
"

# shellcheck source=cli_common.sh
. "$(dirname "$0")/cli_common.sh"
# shellcheck source=sweep_common.sh
. "$(dirname "$0")/sweep_common.sh"

# state_run ENV-ARGS STRACE-ARGS...: one run on $tmp/in, started by env(1)
# with ENV-ARGS (one word: its signal options, or "-"), traced in full
# into $tmp/trace.
state_run() {
	s_env=$1
	shift
	[ "$s_env" = - ] && s_env=
	# The shell tells of a death by a signal on its standard error: the
	# tool's is set inside, the shell's note goes nowhere.
	exec 4>&2 2>/dev/null
	# shellcheck disable=SC2086 # the options' words
	(
		exec 2>"$tmp/err"
		exec env $s_env ASAN_OPTIONS=detect_leaks=0 HOME="$home" \
			strace -o "$tmp/trace" "$@" "$bin" <"$tmp/in" >"$tmp/out"
	)
	status=$?
	exec 2>&4 4>&-
}

# reached CALL TRACE: strace's TRACE shows CALL (NAME:N) made, its N-th
# time: the signal that strace sends on entry to it was sent.
reached() {
	[ "$(grep -Ec "^${1%%:*}\(" "$2")" -ge "${1#*:}" ]
}

# signal_left AT HOW SIG: a run sent SIG that was ignored or blocked (HOW)
# or ends it (ends): what it left; prints the verdict.
signal_left() {
	left=$(file_left "$rcfile")
	case $2 in
	ends)
		# 128 + SIGTERM's number, the one signal that ends in the table.
		[ "$3" = TERM ] || fail "$1: no status known for $3"
		[ "$status" -eq 143 ] || fail "$1: status $status: $(cat "$tmp/err")"
		[ ! -s "$tmp/err" ] || fail "$1: $(cat "$tmp/err")"
		case $left in
		old | new) echo "$left" ;;
		none) [ ! -e "$tmp/old" ] || fail "$1: the old file is gone"; echo old ;;
		*) fail "$1: ended by the signal, the file is $left: $(head -c 200 "$rcfile")" ;;
		esac
		;;
	*)
		[ "$status" -eq 0 ] || fail "$1: status $status: $(cat "$tmp/err")"
		[ ! -s "$tmp/err" ] || fail "$1: $(cat "$tmp/err")"
		[ "$left" = new ] || fail "$1: the file is $left: $(head -c 200 "$rcfile")"
		echo "$2"
		;;
	esac
}

# signal_sweep ROWS: each row "HOW:SIG:ENV" starts the tool with SIG
# ignored or blocked (HOW), or not (ends), by env(1) with ENV (commas for
# blanks, or "-"); a clean run so started, and then SIG sent on entry to
# each call of its write phase, over a longer old file. (Before it, a
# signal that ends the tool ends it with nothing touched; the write phase
# is where the tool holds and lets go of signals.) A signal that was
# ignored or blocked when the tool started changes nothing: the new
# lines, status 0. One that ends the tool ends it, and leaves the old
# file or the new lines.
signal_sweep() {
	need_strace
	input "$two_in"
	printf '%b' "$two" >"$tmp/new"
	n=0
	tally=""
	for r in $1; do
		how=${r%%:*}
		sig=${r#*:}
		sig=${sig%%:*}
		start=$(echo "${r#*:*:}" | tr , ' ')
		sweep_old long
		state_run "$start"
		[ "$status" -eq 0 ] || fail "$r: clean run: status $status: $(cat "$tmp/err")"
		cp "$tmp/trace" "$tmp/clean"
		for call in $(phase_rows "$tmp/clean"); do
			n=$((n + 1))
			at="$r, $sig at $call"
			sweep_old long
			state_run "$start" -e "inject=${call%%:*}:signal=$sig:when=${call#*:}"
			if ! reached "$call" "$tmp/trace"; then
				echo "FAIL: $case: $at: the call was never made" >&2
				tally="$tally FAILED"
				continue
			fi
			if [ "$how" = ignored ] && ! grep -q "^--- SIG" "$tmp/trace"; then
				echo "FAIL: $case: $at: the signal never came" >&2
				tally="$tally FAILED"
				continue
			fi
			row signal_left "$at" "$how" "$sig"
		done
	done
	tally_print "$n"
}

case_signals_ignored_or_blocked() {
	# As nohup, a shell's background job, or a parent that blocks them
	# around its fork.
	signal_sweep "
		ignored:TERM:--ignore-signal=TERM
		ignored:HUP:--ignore-signal=HUP
		blocked:TERM:--block-signal=TERM
		blocked:INT:--block-signal=INT
		blocked:USR1:--block-signal=USR1,--ignore-signal=HUP"
}

case_started_as_make_starts_it() {
	# make and ninja start programs with signals 32 and 33 ignored (the
	# C library's own, which it hides from programs). This case runs
	# again so started, and every run in it inherits that.
	if [ -z "${ZORVES_SWEEP_32_33:-}" ]; then
		command -v cc >/dev/null || skip "no C compiler (cc) to build ignore_signals.c"
		# Built outside $tmp, which goes as this shell gives way.
		starter=$(mktemp) || exit 1
		if ! cc -o "$starter" "$(dirname "$0")/ignore_signals.c"; then
			rm -f "$starter"
			fail "cannot build ignore_signals.c"
		fi
		rm -rf "$tmp"
		ZORVES_SIGNALS_SET=1 ZORVES_SWEEP_32_33=$starter exec "$starter" 32 33 -- sh "$0" "$bin" "$golden" "$case"
	fi
	rm -f "$ZORVES_SWEEP_32_33"
	ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status)
	[ $(((0x$ignored >> 31) & 3)) -eq 3 ] ||
		fail "signals 32 and 33 are not ignored: SigIgn $ignored"
	signal_sweep "
		ignored:32:-
		ignored:33:-
		ends:TERM:-"
}

# closed_run FDS STRACE-ARGS...: one run on $tmp/in (or none), over a
# longer old file, with the standard streams FDS (a word of digits)
# closed, traced in full into $tmp/trace.
closed_run() {
	c_fds=$1
	shift
	sweep_old long
	set -- env ASAN_OPTIONS=detect_leaks=0 HOME="$home" strace -o "$tmp/trace" "$@" "$bin"
	case $c_fds in
	0) "$@" <&- >"$tmp/out" 2>"$tmp/err" ;;
	1) "$@" <"$tmp/in" >&- 2>"$tmp/err" ;;
	2) "$@" <"$tmp/in" >"$tmp/out" 2>&- ;;
	12) "$@" <"$tmp/in" >&- 2>&- ;;
	012) "$@" <&- >&- 2>&- ;;
	*) fail "no row closes $c_fds" ;;
	esac
	status=$?
	[ -e "$tmp/err" ] || : >"$tmp/err"
}

case_streams_closed() {
	# Standard streams closed when the tool starts (a daemon's child, a
	# careless script): the file it opens then takes the lowest free
	# number, which must not make it the tool's output or error. Each
	# row: the streams closed, a fault made on the way (or none), and
	# the run judged by its file and status as any other.
	need_strace
	input "$two_in"
	printf '%b' "$two" >"$tmp/new"
	n=0
	tally=""
	: >"$tmp/err"
	for r in 0:- 1:- 2:- 12:- 012:- 2:fsync:EIO 2:writev:ENOSPC 2:flock:ENOLCK 2:ftruncate:EIO; do
		fds=${r%%:*}
		fault=${r#*:}
		n=$((n + 1))
		rm -f "$tmp/err" "$tmp/out"
		if [ "$fault" = - ]; then
			closed_run "$fds"
		else
			closed_run "$fds" -e "inject=${fault%%:*}:error=${fault#*:}:when=1"
			row_fired "$r" "${fault%%:*}:1" "$tmp/trace" "${fault#*:}" || continue
		fi
		# A closed stream was found closed. (The first that fails may end
		# the run before the others are tried.)
		grep -Eq "^[a-z0-9_]+\\([$fds][,)].*= -1 EBADF" "$tmp/trace" ||
			fail "$r: no call found a stream closed"
		quiet=
		case $fds in
		*2) quiet=1 ;;
		esac
		row judge "$r" "$status" "$(file_left "$rcfile")" "$tmp/err" "$quiet"
	done
	tally_print "$n"
}

# pipe_run HOW STRACE-ARGS...: one run on $tmp/in with one standard
# stream a pipe that is not ready when the tool starts (HOW): in_nonblock,
# its input non-blocking and empty; out_nonblock or out_block, its output
# full, non-blocking or not; err_nonblock, its error output full and
# non-blocking. Once the tool is seen waiting on it (asleep), the input
# comes, or the pipe is read to its end, into $tmp/out or $tmp/err;
# $tmp/waited is made if it was seen waiting. The tool runs under strace
# with STRACE-ARGS.
pipe_run() {
	need_python
	p_how=$1
	shift
	env ASAN_OPTIONS=detect_leaks=0 HOME="$home" "$ZORVES_PYTHON" -c '
import os, subprocess, sys, waits
how, tmp = sys.argv[1], sys.argv[2]
answers = open(tmp + "/in", "rb").read()
r, w = os.pipe()
streams = {"stdin": open(tmp + "/in", "rb"), "stdout": open(tmp + "/out", "wb"),
           "stderr": open(tmp + "/err", "wb")}
stream = {"in": "stdin", "out": "stdout", "err": "stderr"}[how.split("_")[0]]
streams[stream] = r if stream == "stdin" else w
if stream != "stdin":
    os.set_blocking(w, False)
    try:
        while True:
            os.write(w, b"x" * 4096)
    except BlockingIOError:
        pass
os.set_blocking(w if stream != "stdin" else r, how.endswith("_block"))
tool = subprocess.Popen(sys.argv[3:], **streams)
os.close(w if stream != "stdin" else r)
binary = os.path.realpath(sys.argv[-1])
def state():
    # The tool is the child of strace, which sleeps throughout.
    try:
        children = open("/proc/%d/task/%d/children" % (tool.pid, tool.pid)).read().split()
    except OSError:
        return "Z"
    for child in children:
        try:
            if os.readlink("/proc/%s/exe" % child) == binary:
                return open("/proc/%s/stat" % child).read().rsplit(") ", 1)[1][0]
        except OSError:
            pass
    return "Z" if tool.poll() is not None else "R"
def settled():
    seen = state()
    return seen if seen in "SZ" else None
try:
    seen = waits.until("the tool to sleep or end", settled)
except waits.WaitFailed as e:
    tool.kill()
    sys.exit(str(e))
if seen == "S":
    open(tmp + "/waited", "w").close()
if stream == "stdin":
    os.write(w, answers)
    os.close(w)
else:
    os.set_blocking(r, True)
    try:
        got = waits.read_to_end(r, "the tool'"'"'s output").lstrip(b"x")
    except waits.WaitFailed as e:
        tool.kill()
        sys.exit(str(e))
    open(tmp + "/" + how.split("_")[0], "wb").write(got)
try:
    status = waits.ended(tool, "the tool")
except waits.WaitFailed as e:
    sys.exit(str(e))
sys.exit(128 - status if status < 0 else status)' "$p_how" "$tmp" \
		strace -o "$tmp/trace" "$@" "$bin"
	status=$?
}

case_streams_pipes() {
	# A standard stream that is a pipe not ready when the tool starts:
	# the tool waits for it, asleep, and then runs as it would have:
	# the transcript whole, the file and status as a plain run's.
	need_strace
	input "$two_in"
	printf '%b' "$two" >"$tmp/new"
	sweep_old long
	env HOME="$home" "$bin" <"$tmp/in" >"$tmp/plain_out" 2>/dev/null
	n=0
	tally=""
	for r in in_nonblock:- out_nonblock:- out_block:- err_nonblock:fsync:EIO; do
		how=${r%%:*}
		fault=${r#*:}
		n=$((n + 1))
		sweep_old long
		rm -f "$tmp/waited"
		if [ "$fault" = - ]; then
			pipe_run "$how"
		else
			pipe_run "$how" -e "inject=${fault%%:*}:error=${fault#*:}:when=1"
			row_fired "$r" "${fault%%:*}:1" "$tmp/trace" "${fault#*:}" || continue
		fi
		if [ ! -e "$tmp/waited" ]; then
			echo "FAIL: $case: $r: the tool never waited: status $status: $(cat "$tmp/err")" >&2
			tally="$tally FAILED"
			continue
		fi
		# With no fault, as a plain run: status 0, every byte of the
		# transcript.
		if [ "$fault" = - ] && { [ "$status" -ne 0 ] || ! cmp -s "$tmp/plain_out" "$tmp/out"; }; then
			echo "FAIL: $case: $r: status $status, not a plain run's: $(cat "$tmp/err")" >&2
			tally="$tally FAILED"
			continue
		fi
		row judge "$r" "$status" "$(file_left "$rcfile")" "$tmp/err"
	done
	tally_print "$n"
}

cli_main "$cases" "$@"
