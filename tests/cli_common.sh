# Shared by the end-to-end scripts (*_test.sh beside this file), which
# source it after naming their cases:
#
#   SCRIPT BINARY GOLDEN_DIR CASE   runs one case
#   SCRIPT --list                   prints the script's cases, one a line
#
# A script names its cases in $cases and defines each as a function
# case_NAME. A name listed but not defined, or a case_ function defined
# but not listed, makes --list (and so CMake's configure) fail: no case
# can drop out of the suite unseen.
#
# Each case runs the binary as a user would, with input from a file, and
# checks the exact standard output (against a golden transcript where one
# fits), standard error, the exit status and the bytes of ~/.zorvesrc.
# The transcripts name the rcfile as @HOME@/.zorvesrc.
#
# The cases change with the tool: what a round asks comes from the table
# of questions (questions.txt), through answers, keygrab_line and the
# usual inputs and lines ($one_in and $up, $two_in and $two); sizes are
# worked out from those lines; what a failed run left is told by the
# file's bytes and the exit status (left_state, expect_told_left), and a
# message's words are read in one place only (told, warned,
# open_refused).
#
# A case that needs what this machine lacks (strace, python3, root for a
# small file system) is skipped with status 77; with ZORVES_TEST_STRICT=1,
# as CI sets it, a skip is a failure instead. Cases that mount (named
# small_disk_* or ext2_*) do it in a mount namespace of their own, so that
# nothing stays mounted on the host even if the case is killed. python3,
# where found, is $ZORVES_PYTHON (see need_python).
#
# The variables and helpers here serve the scripts that source it.
# shellcheck shell=sh disable=SC2034

case=

set -u

fail() {
	echo "FAIL: $case: $*" >&2
	exit 1
}

# skip WHY: the case cannot run on this machine.
skip() {
	[ "${ZORVES_TEST_STRICT:-0}" = 0 ] || fail "$1"
	echo "SKIP: $case: $1"
	exit 77
}

# defined_cases: the case_ functions that the script defines, by its text;
# loose on purpose, so that a name no case may have shows up too.
defined_cases() {
	sed -n 's/^[[:space:]]*case_\([^[:space:](]*\)[[:space:]]*().*/\1/p' "$0"
}

# check_cases: every listed case is defined, once; every defined one listed.
check_cases() {
	bad=0
	for c in $case_list; do
		command -v "case_$c" >/dev/null ||
			{ echo "$0: case $c is listed but not defined" >&2; bad=1; }
		[ "$(echo "$case_list" | grep -cxF -- "$c")" -eq 1 ] ||
			{ echo "$0: case $c is listed more than once" >&2; bad=1; }
	done
	for c in $(defined_cases); do
		echo "$case_list" | grep -qxF -- "$c" ||
			{ echo "$0: case $c is defined but not listed" >&2; bad=1; }
	done
	return "$bad"
}

# signals_plain: no signal is ignored or blocked in what this shell starts
# (the kernel's masks for a child, as /proc shows them).
signals_plain() {
	sed -n 's/^Sig\(Ign\|Blk\):[[:space:]]*//p' /proc/self/status |
		grep -qv '^0*$' && return 1
	return 0
}

# cli_main CASES ARGS...: what the script does with its command line; the
# script calls it last, once its cases are defined. CASES names them.
cli_main() {
	case_list=$(printf '%s\n' "$1" | tr -s '[:space:]' '\n' | grep -v '^$')
	shift
	case=${3:-}
	if [ "${1:-}" = --list ]; then
		check_cases || exit 1
		echo "$case_list"
		exit 0
	fi
	[ $# -eq 3 ] || { echo "usage: $0 BINARY GOLDEN_DIR CASE | --list" >&2; exit 2; }
	bin=$1
	golden=$2
	check_cases || exit 1
	echo "$case_list" | grep -qxF -- "$case" || fail "no such case"

	# The cases send signals and expect what the default action does. A
	# shell cannot undo an action that was ignored when it started, so a
	# case started with one ignored or blocked (by hand from make, nohup
	# or a script's background job) runs again through the suite's
	# plain_signals, built beside the binary; without it, it says why. A
	# case that starts itself again with signals ignored on purpose sets
	# ZORVES_SIGNALS_SET.
	if [ -z "${ZORVES_SIGNALS_SET:-}" ] && ! signals_plain; then
		plain=${bin%/*}/tests/zorves_plain_signals
		[ -x "$plain" ] ||
			fail "started with signals ignored or blocked, and no $plain to reset them"
		ZORVES_SIGNALS_SET=1 exec "$plain" sh "$0" "$@"
	fi

	# The cases that mount a file system run again inside unshare -m:
	# the mounts die with the namespace, whatever becomes of the case.
	case $case in
	small_disk_* | ext2_*)
		[ "$(id -u)" -eq 0 ] || skip "mounting a small file system needs root"
		if [ -z "${ZORVES_PRIVATE_MOUNTS:-}" ]; then
			unshare -m --propagation private true 2>/dev/null ||
				skip "cannot make a private mount namespace (unshare -m)"
			ZORVES_PRIVATE_MOUNTS=1 exec unshare -m --propagation private \
				sh "$0" "$@"
		fi
		;;
	# The cases that hand out pids run again in a pid namespace of their
	# own, where they can say which pid the next process takes.
	pid_ns_*)
		[ "$(id -u)" -eq 0 ] || skip "a pid namespace of its own needs root"
		if [ -z "${ZORVES_OWN_PIDS:-}" ]; then
			unshare -pf --mount-proc true 2>/dev/null ||
				skip "cannot make a pid namespace (unshare -p)"
			ZORVES_OWN_PIDS=1 exec unshare -pf --mount-proc sh "$0" "$@"
		fi
		;;
	esac

	tmp=$(mktemp -d) || exit 1
	trap 'rm -rf "$tmp"' EXIT
	home=$tmp/home
	mkdir "$home" || exit 1
	rcfile=$home/.zorvesrc

	# A case that returns has passed.
	"case_$case"
	exit 0
}

# tool ENV-ARGS... : runs the binary through env(1) on $tmp/in.
tool() {
	env "$@" "$bin" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	status=$?
}

# input FORMAT [ARGS]: the tool's input is what printf makes of them.
input() {
	# shellcheck disable=SC2059 # the format is the case's own
	printf "$@" >"$tmp/in"
}

expect_status() {
	[ "$status" -eq "$1" ] || fail "exit status $status, wanted $1"
}

# expect_out GOLDEN [HOME]: stdout is the transcript, byte for byte.
expect_out() {
	sed "s|@HOME@|${2:-$home}|g" "$golden/$1.out" >"$tmp/want"
	cmp -s "$tmp/want" "$tmp/out" ||
		fail "stdout differs from $1.out: $(diff "$tmp/want" "$tmp/out" | head -20)"
}

expect_no_out() {
	[ ! -s "$tmp/out" ] || fail "stdout not empty: $(head -c 300 "$tmp/out")"
}

expect_no_err() {
	[ ! -s "$tmp/err" ] || fail "stderr not empty: $(cat "$tmp/err")"
}

# expect_err TEXT: stderr is one line that begins "zorves: " and holds TEXT.
expect_err() {
	[ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "stderr not one line: $(cat "$tmp/err")"
	grep -q '^zorves: ' "$tmp/err" || fail "stderr lacks 'zorves: ': $(cat "$tmp/err")"
	grep -qF -- "$1" "$tmp/err" || fail "stderr lacks '$1': $(cat "$tmp/err")"
}

# expect_err_is TEXT: stderr is exactly the line TEXT.
expect_err_is() {
	printf '%s\n' "$1" >"$tmp/want"
	cmp -s "$tmp/want" "$tmp/err" || fail "stderr: $(cat "$tmp/err")"
}

# expect_err_golden GOLDEN [HOME]: stderr is the transcript GOLDEN.err.
expect_err_golden() {
	sed "s|@HOME@|${2:-$home}|g" "$golden/$1.err" >"$tmp/want"
	cmp -s "$tmp/want" "$tmp/err" ||
		fail "stderr differs from $1.err: $(diff "$tmp/want" "$tmp/err" | head -20)"
}

# expect_rcfile FORMAT [ARGS]: the rc file holds exactly what printf makes.
expect_rcfile() {
	# shellcheck disable=SC2059 # the format is the case's own
	printf "$@" >"$tmp/want"
	cmp -s "$tmp/want" "$rcfile" || fail "rc file: $(head -5 "$rcfile" 2>&1)"
}

# expect_rcfile_same FILE: the rc file holds exactly the bytes of FILE.
expect_rcfile_same() {
	cmp -s "$1" "$rcfile" || fail "rc file: $(head -5 "$rcfile" 2>&1)"
}

expect_no_rcfile() {
	if [ -e "$rcfile" ] || [ -L "$rcfile" ]; then
		fail "rc file was made"
	fi
}

need_strace() {
	strace -o /dev/null true 2>/dev/null || skip "strace cannot run here"
}

# python3: $ZORVES_PYTHON, as CMake sets it for the tests (empty where it
# found none), or else the first python3 on PATH, as when a case is run by
# hand. The python code of the cases imports waits.py from beside this.
if [ -z "${ZORVES_PYTHON+set}" ]; then
	ZORVES_PYTHON=$(command -v python3) || ZORVES_PYTHON=
fi
PYTHONPATH=$(dirname "$0")${PYTHONPATH:+:$PYTHONPATH}
export PYTHONPATH

need_python() {
	[ -n "$ZORVES_PYTHON" ] || skip "python3 is missing"
}

# strace_tool [--background] TRACE STRACE-ARGS...: runs the tool under
# strace, its trace in TRACE, with HOME=$home and the caller's
# redirections; sets $status (strace's, which is the tool's). In the
# background, $tracer is strace's pid, for wait.
strace_tool() {
	need_strace
	strace_bg=0
	if [ "$1" = --background ]; then
		strace_bg=1
		shift
	fi
	strace_out=$1
	shift
	# LeakSanitizer cannot run under ptrace; the sanitized build would
	# fail every traced run for that alone.
	set -- env ASAN_OPTIONS=detect_leaks=0 HOME="$home" strace -o "$strace_out" "$@" "$bin"
	# Standard input goes by another descriptor, as the shell gives a
	# background command /dev/null for its own.
	exec 3<&0
	"$@" <&3 3<&- &
	tracer=$!
	exec 3<&-
	[ "$strace_bg" = 0 ] || return 0
	# The shell tells of a death by a signal on its standard error, which
	# is the tool's here ($tmp/err); the status says it all.
	wait "$tracer" 2>/dev/null
	status=$?
}

# traced FILE INJECTION: like tool, with strace making a system call on
# FILE fail, e.g. traced "$tmp/in" read:error=EIO:when=2+
traced() {
	strace_tool /dev/null -P "$1" -e inject="$2" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
}

# The cases that need something to happen at a moment make it happen
# there: strace sends a signal on entry to a call (inject=CALL:signal=SIG),
# SIGSTOP holds the tool at a call or in its wait for the lock for as long
# as the case needs, and the case waits for a state it can see, never for
# a time. The bound below only ends a case that would wait for ever.

#
# wait_bound is that one bound, in seconds, for every wait in the tests:
# the python ones read it from here (waits.py). The timeouts that CTest
# gives the tests are longer, so that a wait fails with its own message.
wait_bound=120

# poll_until COMMAND...: polls until COMMAND succeeds; false if it never
# does within the bound.
poll_until() {
	for _ in $(seq 1 $((wait_bound * 20))); do
		"$@" && return 0
		sleep 0.05
	done
	return 1
}

# wait_until WHAT COMMAND...: polls until COMMAND succeeds.
wait_until() {
	until_what=$1
	shift
	poll_until "$@" || fail "waited $wait_bound s for $until_what"
}

holds() {
	grep -qF -- "$2" "$1" 2>/dev/null
}

# wait_for FILE TEXT: waits until FILE holds TEXT.
wait_for() {
	wait_until "'$2' in $1" holds "$1" "$2"
}

# tool_pid: the pid of the tool that strace ($tracer) runs, once it runs.
tool_pid() {
	real_bin=$(readlink -f "$bin")
	wait_until "the tool to start under strace" find_tool
	echo "$found_pid"
}

find_tool() {
	# shellcheck disable=SC2013 # the file is one line of pids
	for p in $(cat "/proc/$tracer/task/$tracer/children" 2>/dev/null); do
		[ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$real_bin" ] || continue
		found_pid=$p
		return 0
	done
	return 1
}

# state PID: the one-letter state of process PID (R, S, T, t, Z...).
state() {
	sed -n 's/.*) \(.\).*/\1/p' "/proc/$1/stat" 2>/dev/null
}

# gone PID: the process has ended (a zombie has).
gone() {
	case $(state "$1") in
	'' | Z) return 0 ;;
	esac
	return 1
}

is_sleeping() {
	[ "$(state "$1")" = S ]
}

waits_in_pipe_write() {
	grep -q pipe_write "/proc/$1/wchan" 2>/dev/null
}

# ends_by_signal PID WHY: waits until PID, sent a signal that should end
# it, has ended; one that never does is killed, and the case fails: WHY.
ends_by_signal() {
	poll_until gone "$1" && return
	kill -KILL "$1"
	fail "$2"
}

is_stopped() {
	case $(state "$1") in
	T | t) return 0 ;;
	esac
	return 1
}

# wait_traced_stop TRACE: waits until strace's TRACE shows the tool
# stopped by SIGSTOP. A tracee shows the state of a stopped process at
# each of strace's own stops too, so for a traced tool only the trace
# tells. held_write's trace is $tmp/held_trace.
wait_traced_stop() {
	wait_for "$1" "--- stopped by SIGSTOP"
}

# wait_stopped PID: waits until the process is stopped (SIGSTOP).
wait_stopped() {
	wait_until "process $1 to stop" is_stopped "$1"
}

# children PID: the pids of PID's children, on one line.
children() {
	# The kernel ends the list with a space, which would make a name that
	# no process has: gone "$(children PID)" would always be true.
	# shellcheck disable=SC2046 # split on purpose
	set -- $(cat "/proc/$1/task/$1/children" 2>/dev/null)
	echo "$*"
}

# waits_for_lock PID: the tool sleeps in poll(2) while its helper process
# waits in flock(2) for the lock.
waits_for_lock() {
	grep -q poll "/proc/$1/wchan" 2>/dev/null || return 1
	for c in $(children "$1"); do
		grep -q lock "/proc/$c/wchan" 2>/dev/null && return 0
	done
	return 1
}

# hold_in_lock_wait PID: waits until the tool has found the lock taken
# and sleeps until it is free, and stops it there; kill -CONT lets it go
# on. So the case acts while the tool waits, however long it takes.
hold_in_lock_wait() {
	wait_until "process $1 to wait for the lock" waits_for_lock "$1"
	kill -STOP "$1"
	wait_stopped "$1"
}

# stopped_waiting_for_lock: with this shell holding the rc file's lock on
# descriptor 9, starts the tool on $tmp/in in the background and stops it
# in its wait for the lock; $pid is the tool's, kill -CONT lets it go on.
stopped_waiting_for_lock() {
	flock -x 9 || skip "flock(1) is missing"
	env HOME="$home" "$bin" <"$tmp/in" >"$tmp/out" 2>"$tmp/err" 8<&- 9<&- &
	pid=$!
	hold_in_lock_wait "$pid"
}

# held_write INPUT OUT ERR STRACE-ARGS...: starts the tool in the
# background on INPUT under strace with STRACE-ARGS (which hold a call of
# the write phase, e.g. with signal=STOP); $tracer is strace's pid, $pid
# the tool's once it has opened the file.
held_write() {
	need_strace
	held_in=$1
	held_out=$2
	held_err=$3
	shift 3
	# Emptied here, not by the run's own redirection, which may come after
	# the look below: what an earlier run left must not be taken for it.
	: >"$held_out"
	rm -f "$tmp/held_trace"
	strace_tool --background "$tmp/held_trace" -P "$rcfile" "$@" \
		<"$held_in" >"$held_out" 2>"$held_err"
	wait_for "$held_out" "opened file ->"
	pid=$(tool_pid)
}

# short_writes_library: builds tests/short_write.c (a library preloaded
# into the tool that cuts its first write to the rc file short) into
# $short_lib; skipped where nothing can be preloaded or built.
short_writes_library() {
	command -v cc >/dev/null || skip "no C compiler (cc) to build the preload library"
	ldd "$bin" >/dev/null 2>&1 || skip "the tool is linked statically: nothing can be preloaded"
	short_lib=$tmp/short_write.so
	cc -shared -fPIC -o "$short_lib" "$(dirname "$0")/short_write.c" -ldl ||
		fail "cannot build short_write.c"
}

# fifo_reader GOT PIPE_SIZE ENV-ARGS...: makes the rc file a FIFO and
# runs the tool on $tmp/in through env(1) with ENV-ARGS (HOME is set),
# while a reader that opened the FIFO first, with a pipe of PIPE_SIZE
# bytes, takes nothing until the pipe is full or the tool has ended, and
# then all of it, into GOT. $status is the tool's.
fifo_reader() {
	need_python
	got=$1
	pipe_size=$2
	shift 2
	rm -f "$rcfile"
	mkfifo "$rcfile" || skip "mkfifo failed"
	"$ZORVES_PYTHON" -c '
import fcntl, os, struct, subprocess, sys, termios, waits
fifo, got, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
r = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
size = fcntl.fcntl(r, 1031, size)  # F_SETPIPE_SZ: a page at least
tool = subprocess.Popen(sys.argv[4:])
def waiting():
    return struct.unpack("i", fcntl.ioctl(r, termios.FIONREAD, b"\0" * 4))[0]
try:
    waits.until("the FIFO to fill or the tool to end",
                lambda: waiting() >= size or tool.poll() is not None)
    data = waits.read_to_end(r, "the FIFO")
    status = waits.ended(tool, "the tool")
except waits.WaitFailed as e:
    tool.kill()
    sys.exit("fifo_reader: %s" % e)
open(got, "wb").write(data)
sys.exit(128 - status if status < 0 else status)' \
		"$rcfile" "$got" "$pipe_size" env HOME="$home" "$@" "$bin" \
		<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	status=$?
}

# into_broken_pipe ACTION: runs the tool on $tmp/in with its standard
# output a pipe whose reader has gone, and SIGPIPE's action ACTION
# (SIG_IGN or SIG_DFL).
into_broken_pipe() {
	need_python
	env HOME="$home" "$ZORVES_PYTHON" -c '
import os, signal, sys
r, w = os.pipe()
os.close(r)
os.dup2(w, 1)
signal.signal(signal.SIGPIPE, getattr(signal, sys.argv[1]))
os.execv(sys.argv[2], sys.argv[2:])' "$1" "$bin" <"$tmp/in" 2>"$tmp/err"
	status=$?
}

# small_disk: a tmpfs of two pages at $home, torn down on exit.
small_disk() {
	[ -n "${ZORVES_PRIVATE_MOUNTS:-}" ] ||
		fail "a case that mounts must be named small_disk_* or ext2_*"
	mount -t tmpfs -o size=8k,mode=0755 zorves-test "$home" ||
		skip "cannot mount a tmpfs here"
	trap 'umount "$home"; rm -rf "$tmp"' EXIT
}

# ext2_disk: an ext2 file system of 2 MiB in 1 KiB blocks at $home, on a
# loop device: a file system that cannot reserve room (no fallocate). With
# $ext2_inode_size 128, its time stamps are whole seconds.
ext2_disk() {
	[ -n "${ZORVES_PRIVATE_MOUNTS:-}" ] ||
		fail "a case that mounts must be named small_disk_* or ext2_*"
	command -v mkfs.ext2 >/dev/null || skip "mkfs.ext2 (e2fsprogs) is missing"
	if ! truncate -s 2M "$tmp/ext2.img" ||
		! mkfs.ext2 -q -F -m 0 -b 1024 ${ext2_inode_size:+-I "$ext2_inode_size"} "$tmp/ext2.img"; then
		fail "mkfs.ext2"
	fi
	mount -o loop "$tmp/ext2.img" "$home" || skip "cannot mount a loop device here"
	trap 'umount "$home"; rm -rf "$tmp"' EXIT
}

# free_blocks: the blocks free on the file system at $home.
free_blocks() {
	stat -f -c %f "$home"
}

# fill_disk: takes every free block of the small disk.
fill_disk() {
	dd if=/dev/zero of="$home/filler" bs=1k 2>/dev/null
	[ "$(df -k "$home" | awk 'NR == 2 { print $4 }')" -eq 0 ] || fail "disk not full"
}

# unwritable_now ERRNO [RUN-AS...]: the file cannot be written now, for
# ERRNO; the user hears it before the first question, and can quit at once.
unwritable_now() {
	libc_text "$1"
	reason=$libc
	shift
	input 'q\n'
	env HOME="$home" "$@" "$bin" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	status=$?
	expect_status 1
	expect_out quit_at_once
	expect_err_is "zorves: I can't write $rcfile now ($reason), so your answers would be lost; quit with q and fix that first."
	[ ! -e "$rcfile" ] || expect_rcfile 'OLD\n'
}

# The questions of a round, as questions.txt lists them (which see), one
# PART:ANSWER a word: inputs and the lines they make come from it.
questions=$(sed -n 's/^\([A-Za-z][A-Za-z0-9]*\) \([^ ]*\)$/\1:\2/p' \
	"$(dirname "$0")/questions.txt" | tr '\n' ' ')
[ -n "$questions" ] || {
	echo "$0: no questions in $(dirname "$0")/questions.txt" >&2
	exit 1
}

# answers [WORD...]: one round's answers, a space between them and no
# newline: the WORDs for the first questions, in order, and the usual
# answer for each question after them.
answers() {
	answers_sep=
	for q in $questions; do
		if [ $# -gt 0 ]; then
			printf '%s%s' "$answers_sep" "$1"
			shift
		else
			printf '%s%s' "$answers_sep" "${q#*:}"
		fi
		answers_sep=' '
	done
}

# keygrab_line [WORD...]: the line, newline included, that the tool
# writes for the round that answers [WORD...] give (as answers).
keygrab_line() {
	line_sep=
	for q in $questions; do
		if [ $# -gt 0 ]; then
			printf '%s%s(%s)' "$line_sep" "${q%%:*}" "$1"
			shift
		else
			printf '%s%s(%s)' "$line_sep" "${q%%:*}" "${q#*:}"
		fi
		line_sep=', '
	done
	printf '\n'
}

# every WORD: WORD once for each question, for answers or keygrab_line.
every() {
	for _ in $questions; do
		printf '%s ' "$1"
	done
}

# usual_after N: the usual answers of the questions after the first N.
usual_after() {
	usual_n=$1
	for q in $questions; do
		if [ "$usual_n" -gt 0 ]; then
			usual_n=$((usual_n - 1))
		else
			printf '%s ' "${q#*:}"
		fi
	done
}

# The usual entry: its answers, the input of that one entry and q, and
# its line. $up, $one_in, $two_in and $two are printf formats (the input
# helper's and expect_rcfile's), with \n for a newline.
up_in=$(answers)
one_in="$up_in q\n"
up="$(keygrab_line)\n"

# libc_text ERRNO: sets $libc to the text that the binary's C library
# gives for ERRNO (EIO, ENOSPC...): the messages quote it, and a musl
# build words it otherwise than glibc. The binary itself says it, when
# strace makes its first read fail so; without strace, a binary linked to
# the system's glibc has the text that python's os.strerror gives.
libc_text() {
	: >"$tmp/libc_in"
	if strace -o /dev/null true 2>/dev/null; then
		# shellcheck disable=SC2094 # strace only watches the input
		env ASAN_OPTIONS=detect_leaks=0 HOME="$tmp" strace -o /dev/null -P "$tmp/libc_in" \
			-e "inject=read,readv:error=$1" "$bin" <"$tmp/libc_in" >/dev/null 2>"$tmp/libc_err"
		libc=$(sed -n "s/^zorves: I couldn't read your answer (\(.*\)); I wrote nothing, sorry\.\$/\1/p" \
			"$tmp/libc_err")
		[ -n "$libc" ] || fail "no text for $1 from the binary: $(cat "$tmp/libc_err")"
	elif [ -n "${ZORVES_PYTHON:-}" ] && ldd "$bin" 2>/dev/null | grep -q 'libc\.so\.6'; then
		libc=$("$ZORVES_PYTHON" -c 'import errno, os, sys; print(os.strerror(getattr(errno, sys.argv[1])))' "$1") ||
			fail "python3 has no text for $1"
	else
		skip "strace is missing, and the binary's C library is not python's"
	fi
}

# expect_read_failed: stderr is the message of a read that failed with EIO.
expect_read_failed() {
	libc_text EIO
	expect_err_is "zorves: I couldn't read your answer ($libc); I wrote nothing, sorry."
}

# The longest word the tool takes, and the line of such words: twenty of
# them are more than the one page that a small old file holds on a tmpfs.
big_word=$(printf '%79s' '' | tr ' ' w)
# shellcheck disable=SC2046 # one word a question
big_line=$(keygrab_line $(every "$big_word"))

# big_input: twenty entries of the longest words.
big_input() {
	for _ in $(seq 1 20); do
		# shellcheck disable=SC2046 # one word a question
		answers $(every "$big_word")
		echo
	done >"$tmp/in"
}

# big_lines N: the first N lines that big_input makes.
big_lines() {
	for _ in $(seq 1 "$1"); do
		printf '%s\n' "$big_line"
	done
}

# expect_one_entry: the run wrote the one entry Up Control NextWorkspace,
# and said so as the transcript does.
expect_one_entry() {
	expect_status 0
	expect_out one_entry
	expect_no_err
	expect_rcfile "$up"
}

# Two entries: the input, and the lines they make; the second alone.
down_in=$(answers Down Mod1 PrevWorkspace)
down="$(keygrab_line Down Mod1 PrevWorkspace)\n"
two_in="$up_in $down_in q\n"
two="$up$down"

# Old lines that no piece of a new line, nor a piece of them, can pass
# for: a file cut in the middle of a line shows.
old_lines() {
	for i in $(seq 1 "$1"); do
		printf 'old line %03d %s\n' "$i" "$(printf '%40s' '' | tr ' ' o)"
	done
}

# The sweeps fail each call of the write phase in turn, or kill the tool
# on entry to it. They take the calls from a clean run's trace, by the
# names that strace shows for this binary (openat or open, newfstatat or
# fstat), so that another C library needs no edit; and a row whose fault
# or kill never happens fails the case, so that none passes unchecked.

# sweep_filter: what strace watches in a sweep's runs: the input, the rc
# file and its directory. The clean run and each row use the same, so
# that a call's number in the clean trace is its number in the row's.
sweep_filter() {
	printf '%s\n' -f -P "$tmp/in" -P "$rcfile" -P "$home"
}

# phase_calls TRACE: the write phase's calls in TRACE, one "NAME:N" a
# line, N counting that call from the start: every call on the rc file
# or its directory once the tool has turned to its standard input
# (descriptor 0). The calls before are the check that warns before the
# banner; the dialogue touches no file.
phase_calls() {
	awk '
	{ sub(/^[0-9]+ +/, "") }
	/^[a-z0-9_]+\(/ {
		name = $0
		sub(/\(.*/, "", name)
		++seen[name]
		if ($0 ~ /^[a-z0-9_]+\(0[,)]/)
			dialogue = 1
		else if (dialogue)
			print name ":" seen[name]
	}' "$1"
}

# sweep_rows [STRACE-ARGS...]: runs the tool once, clean (with STRACE-ARGS,
# e.g. a reservation that fails by design), over the old file as the
# caller left it, and sets $rows to the write phase's calls in it, and
# $clean_status to the run's status. The old file is put back.
sweep_rows() {
	[ -e "$rcfile" ] && cp "$rcfile" "$tmp/sweep_old"
	# shellcheck disable=SC2046 # one argument a line
	strace_tool "$tmp/clean" $(sweep_filter) "$@" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	clean_status=$status
	rows=$(phase_calls "$tmp/clean")
	rm -f "$rcfile"
	[ ! -e "$tmp/sweep_old" ] || mv "$tmp/sweep_old" "$rcfile"
	[ -n "$rows" ] || fail "no call of the write phase in the clean trace: $(cat "$tmp/clean")"
}

# look_after_lock fd|name: the first look (a stat-family call) at the
# open file (fd) or at what its path names (name) once the run holds the
# lock, as "CALL:N" (N counting CALL on the rc file from the start), in a
# clean run with the input and the streams where the case's own runs have
# them (a look at each stream that is a regular file counts too). The rc
# file is put back as the caller left it.
look_after_lock() {
	rm -f "$tmp/look_old"
	[ -e "$rcfile" ] && cp "$rcfile" "$tmp/look_old"
	strace_tool "$tmp/clean" -P "$rcfile" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	rm -f "$rcfile"
	[ ! -e "$tmp/look_old" ] || mv "$tmp/look_old" "$rcfile"
	awk -v by="$1" -v path="\"$rcfile\"" '
	{ sub(/^[0-9]+ +/, "") }
	/^[a-z0-9_]+\(/ {
		name = $0
		sub(/\(.*/, "", name)
		++seen[name]
		if (name == "flock")
			locked = 1
		else if (locked && name ~ /stat/ &&
			(by == "fd" ? $0 ~ /^[a-z0-9_]+\([0-9]/ : index($0, path) > 0)) {
			print name ":" seen[name]
			exit
		}
	}' "$tmp/clean"
}

# fired ROW TRACE WHAT: the row's injection (WHAT, e.g. EIO) shows in TRACE.
fired() {
	grep -Eq "^([0-9]+ +)?${1%%:*}\(.*$3.*\(INJECTED\)" "$2"
}

# after_sync: of $rows, those after the file's sync: its bytes are whole
# and safe by then, so a fault there may leave the run to end well, with
# the new lines. (A new file's name is synced after it; that a failed
# sync of the directory fails the run is directory_sync_fails' to check.)
after_sync() {
	echo "$rows" | awk '
	n { print }
	/^f(data)?sync:/ { n = 1 }'
}

# What a sweep's run left is told by the file's bytes and the exit
# status; the message is read only to check that it says the same.

# left_state: what the rc file holds, by its bytes, against $tmp/old (the
# old file; where it is missing, there was none) and $tmp/new (the new
# lines): old, new, more (the new lines and bytes after them) or other.
left_state() {
	if [ -e "$tmp/old" ]; then
		cmp -s "$tmp/old" "$rcfile" && echo old && return
	elif [ ! -e "$rcfile" ] && [ ! -L "$rcfile" ]; then
		echo old
		return
	fi
	if cmp -s "$tmp/new" "$rcfile"; then
		echo new
	elif [ ! -s "$rcfile" ]; then
		echo empty
	elif cmp -s -n "$(wc -c <"$tmp/new")" "$tmp/new" "$rcfile" 2>/dev/null; then
		echo more
	else
		echo other
	fi
}

# told, warned and open_refused are the one place where the tests sort
# messages by their words (dialogue_text.cc says them).

# told [ERR]: what the one message on ERR ($tmp/err) says the rc file
# holds, in left_state's words (more: it may be damaged; replaced:
# another program's file took its name; made: the file the run made is
# left, as another program may have it), or nothing.
told() {
	case $(cat "${1:-$tmp/err}") in
	*"as it was, sorry." | *"; I wrote nothing, sorry." | *"Can't open menufile ("*) echo old ;;
	*"it may be damaged now, sorry.") echo more ;;
	*"I wrote your entries, but I can't tell whether"*) echo new ;;
	*"was replaced by another program while I wrote it"*) echo replaced ;;
	*"I left the file I made there"*) echo made ;;
	# Refused before the banner: a stream may be the file.
	*"the very file I write"*"; send it elsewhere.") echo old ;;
	esac
}

# warned: $tmp/err begins with the warning, before the first question,
# that the file cannot be written now.
warned() {
	head -n 1 "$tmp/err" | grep -q "^zorves: I can't write .* now (.*), so your answers would be lost; quit with q and fix that first\.\$"
}

# open_refused: $tmp/err ends with the message that the file could not
# be opened.
open_refused() {
	tail -n 1 "$tmp/err" | grep -q "^zorves: Can't open menufile (.*) for writing\. Can't really do a whole lot here, gorbley\.\$"
}

# expect_one_message AT: a failed run said so in one line.
expect_one_message() {
	if [ "$(wc -l <"$tmp/err")" -ne 1 ] || ! grep -q '^zorves: ' "$tmp/err"; then
		fail "$1: stderr: $(cat "$tmp/err")"
	fi
}

# expect_told_left AT TOLD:STATE...: the run failed (status 255) with
# one message, and what the message says and what the file holds are one
# of the pairs given. Sets $state to the file's.
expect_told_left() {
	told_at=$1
	shift
	[ "$status" -eq 255 ] || fail "$told_at: status $status: $(cat "$tmp/err")"
	expect_one_message "$told_at"
	state=$(left_state)
	told_pair="$(told "$tmp/err"):$state"
	for pair in "$@"; do
		[ "$pair" = "$told_pair" ] && return 0
	done
	fail "$told_at: the file is $state, and the message: $(cat "$tmp/err")"
}

# may_block CALL: CALL is one that can wait, and so be interrupted, on
# some file system; the tool must make it again. (fstat or fcntl(F_SETFL)
# never are; the tool may report them as it reports any other failure.)
may_block() {
	case $1 in
	open | openat | flock | fallocate | write | writev | pwrite64 | pwritev | \
		ftruncate | fsync | fdatasync | close) return 0 ;;
	esac
	return 1
}
