#!/bin/sh
# shellcheck disable=SC2317 # the cases are called by name
# End-to-end sweeps of the built tool: every system call of a run fails in
# turn, with each error it can return, on every descriptor: the standard
# streams, the terminal, the file and its directory.
# sweep_calls_test.sh BINARY GOLDEN_DIR CASE runs one; sweep_calls_test.sh --list names them.
# What a case checks, and when it is skipped: cli_common.sh, sweep_common.sh.

cases="
	calls_over_old_file
	calls_new_file
	calls_at_terminal
	calls_at_terminal_full_table
"

# shellcheck source=cli_common.sh
. "$(dirname "$0")/cli_common.sh"
# shellcheck source=sweep_common.sh
. "$(dirname "$0")/sweep_common.sh"

# calls_run STRACE-ARGS...: one run on $tmp/in, its streams files, traced
# in full into $tmp/trace.
calls_run() {
	env ASAN_OPTIONS=detect_leaks=0 HOME="$home" strace -o "$tmp/trace" "$@" "$bin" \
		<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	status=$?
}

# pty_runs ROWS: runs the tool once for each line of ROWS (strace's
# arguments, one run a line, "-" for none) in a terminal of its own that
# is its standard input, output and error, the old file put back before
# each: what the terminal showed goes to $tmp/tty.N, the file left to
# $tmp/got.N (none if there is none), the trace to $tmp/trace.N, the
# status to $tmp/status.N, and "changed" to $tmp/settings.N if the
# terminal's settings are not as they were. One python for all runs: a
# start of its own for each would cost more than the runs.
pty_runs() {
	need_python
	env ASAN_OPTIONS=detect_leaks=0 HOME="$home" "$ZORVES_PYTHON" -c '
import fcntl, os, select, shutil, sys, termios, time, waits
rows, tmp, rcfile, binary = sys.argv[1:5]
answers = open(tmp + "/in", "rb").read()
for n, row in enumerate(open(rows).read().splitlines(), 1):
    if os.path.exists(rcfile):
        os.remove(rcfile)
    if os.path.exists(tmp + "/old"):
        shutil.copyfile(tmp + "/old", rcfile)
    args = ["strace", "-o", "%s/trace.%d" % (tmp, n)]
    if row != "-":
        args += row.split()
    master, slave = os.openpty()
    before = termios.tcgetattr(slave)
    pid = os.fork()
    if pid == 0:
        os.close(master)
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in 0, 1, 2:
            os.dup2(slave, fd)
        os.close(slave)
        os.execvp("strace", args + [binary])
    os.write(master, answers)
    # The terminal stays open here, to read its settings after the run;
    # so the end of the run is told by its status, not by the terminal.
    shown = b""
    status = None
    deadline = time.monotonic() + waits.BOUND
    while True:
        ready = select.select([master], [], [], 0.05)[0]
        if ready:
            shown += os.read(master, 65536)
            continue
        if status is not None:
            break
        done, status = os.waitpid(pid, os.WNOHANG)
        if not done:
            status = None
            if time.monotonic() >= deadline:
                os.kill(pid, 9)
                sys.exit("run %d: waited %d s for the tool to end" % (n, waits.BOUND))
    status = os.waitstatus_to_exitcode(status)
    settings = "same" if termios.tcgetattr(slave) == before else "changed"
    os.close(slave)
    os.close(master)
    open("%s/tty.%d" % (tmp, n), "wb").write(shown)
    open("%s/status.%d" % (tmp, n), "w").write("%d\n" % (128 - status if status < 0 else status))
    open("%s/settings.%d" % (tmp, n), "w").write(settings + "\n")
    if os.path.exists(rcfile):
        shutil.copyfile(rcfile, "%s/got.%d" % (tmp, n))
    elif os.path.exists("%s/got.%d" % (tmp, n)):
        os.remove("%s/got.%d" % (tmp, n))' "$1" "$tmp" "$rcfile" "$bin"
}

# error_rows [phase]: from the clean trace $tmp/clean, one row a line:
# "CALL:N ERRNO" for each call the tool makes (or each of its write
# phase) and each error it can return.
error_rows() {
	if [ "${1:-}" = phase ]; then
		calls=$(phase_rows "$tmp/clean")
	else
		calls=$(own_calls "$tmp/clean")
	fi
	for call in $calls; do
		errs=$(call_errors "${call%%:*}") ||
			fail "the tool makes ${call%%:*}, whose errors the sweep does not know: add them to call_errors"
		for e in $errs; do
			echo "$call $e"
		done
	done
}

# sweep_files OLD: every call of a run over an old file of kind OLD, its
# streams files, fails in turn with each of its errors.
sweep_files() {
	need_strace
	input "$two_in"
	printf '%b' "$two" >"$tmp/new"
	sweep_old "$1"
	calls_run
	cp "$tmp/trace" "$tmp/clean"
	[ "$status" -eq 0 ] || fail "clean run: status $status: $(cat "$tmp/err")"
	rows=$(error_rows)
	n=0
	tally=""
	while read -r call err; do
		n=$((n + 1))
		sweep_old "$1"
		calls_run -e "inject=${call%%:*}:error=$err:when=${call#*:}"
		at="$1, $call $err"
		row_fired "$at" "$call" "$tmp/trace" "$err" || continue
		quiet=
		grep -Eq "^(write|writev)\(2,.*\(INJECTED\)" "$tmp/trace" && quiet=1
		# What the tool said: on standard error, or on standard output
		# where it cannot tell whether standard error is the file.
		{
			cat "$tmp/err"
			grep '^zorves: ' "$tmp/out"
		} >"$tmp/said"
		row judge "$at" "$status" "$(file_left "$rcfile")" "$tmp/said" "$quiet"
	done <<-EOF
		$rows
	EOF
	tally_print "$n"
}

case_calls_over_old_file() {
	sweep_files long
}

case_calls_new_file() {
	sweep_files none
}

# sweep_terminal WHICH: every call of a run at a terminal fails in turn
# (WHICH: all, or the calls after the last read of the answers), with
# each of its errors: its settings, its input thrown away, the prompts
# and the messages all on it. The terminal's settings are as they were
# after every run.
sweep_terminal() {
	need_strace
	printf '%b' "$new" >"$tmp/new"
	sweep_old long
	echo - >"$tmp/rows"
	pty_runs "$tmp/rows"
	[ "$(cat "$tmp/status.1")" -eq 0 ] || fail "clean run: status $(cat "$tmp/status.1"): $(tail -c 300 "$tmp/tty.1")"
	cp "$tmp/trace.1" "$tmp/clean"
	error_rows "$1" >"$tmp/calls"
	sed 's/^\([^:]*\):\([0-9]*\) \(.*\)/-e inject=\1:error=\3:when=\2/' "$tmp/calls" >"$tmp/rows"
	pty_runs "$tmp/rows"
	n=0
	tally=""
	while read -r call err; do
		n=$((n + 1))
		at="terminal, $call $err"
		row_fired "$at" "$call" "$tmp/trace.$n" "$err" || continue
		if [ "$(cat "$tmp/settings.$n")" != same ]; then
			echo "FAIL: $case: $at: the terminal's settings are not as they were" >&2
			tally="$tally FAILED"
			continue
		fi
		# What the tool said on the terminal, its last "zorves: " line
		# being its message.
		tr -d '\r' <"$tmp/tty.$n" | sed -n 's/.*\(zorves: \)/\1/p' >"$tmp/err"
		status=$(cat "$tmp/status.$n")
		if [ -e "$tmp/got.$n" ]; then
			left=$(file_left "$tmp/got.$n")
		else
			left=none
		fi
		cp "$tmp/got.$n" "$rcfile" 2>/dev/null || rm -f "$rcfile"
		quiet=
		grep -Eq "^(write|writev)\(2,.*\(INJECTED\)" "$tmp/trace.$n" && quiet=1
		row judge "$at" "$status" "$left" "$tmp/err" "$quiet"
	done <"$tmp/calls"
	tally_print "$n"
}

case_calls_at_terminal() {
	input "$two_in"
	new=$two
	sweep_terminal all
}

case_calls_at_terminal_full_table() {
	# Twenty entries, a round a line: the table is full, and what the
	# terminal still holds is looked at and thrown away, its settings
	# changed for that and given back. The rounds before are as above.
	for _ in $(seq 1 20); do
		printf '%s\n' "$up_in"
	done >"$tmp/in"
	new=$(for _ in $(seq 1 20); do printf '%s' "$up"; done)
	sweep_terminal phase
}

cli_main "$cases" "$@"
