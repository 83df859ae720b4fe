#!/bin/sh
# shellcheck disable=SC2317 # the cases are called by name
# End-to-end cases of the built tool: signals, the lock, and two runs at once.
# signals_locks_test.sh BINARY GOLDEN_DIR CASE runs one; signals_locks_test.sh --list names them.
# What a case checks, and when it is skipped: cli_common.sh.

cases="
	signal_during_write
	any_signal_during_write
	signal_that_would_not_end_the_tool
	signal_while_waiting_for_lock
	lock_held_elsewhere
	renamed_while_waiting_for_lock
	path_changes_while_waiting_for_lock
	small_disk_relinked_to_same_inode_elsewhere
	removed_while_waiting_for_lock
	renamed_while_writing
	home_moved_while_writing
	kept_changing
	two_runs_at_once
	every_signal_sweep
	fifo_reader_never_reads
	made_then_written_by_another_run
	made_then_locked_by_another
	written_between_create_and_first_look
	made_then_written_then_name_unsynced
	another_program_meanwhile
	ext2_made_file_written_in_same_step
	success_line_into_full_pipe
	error_line_into_full_pipe
	full_pipe_and_poll_fails
	lock_wait_sleeps
	pid_ns_helper_killed_only_by_its_run
	room_wait_sleeps
	room_wait_and_a_signal_that_does_not_end_it
"

# shellcheck source=cli_common.sh
. "$(dirname "$0")/cli_common.sh"

case_signal_during_write() {
	# A hang-up that comes as the lines go in (strace sends it on entry to
	# the first write) is held until the file is whole.
	seq 1 100 >"$rcfile"
	input "$two_in"
	strace_tool /dev/null -P "$rcfile" -e inject=write,writev:signal=HUP:when=1 \
		<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	# strace dies of the signal that ended the tool: 128 + SIGHUP.
	expect_status 129
	expect_no_err
	expect_rcfile "$two"
}

case_any_signal_during_write() {
	# Every signal that would end the tool is held while the file changes,
	# not only the usual five: one that comes while the new lines go over
	# a longer old file takes effect once the file holds just them; one
	# that comes while room is made beyond the old end (no reservation)
	# ends the run with the old file. strace sends it on entry to the
	# first write of the phase.
	need_strace
	input "$two_in"
	for row in overwrite:USR1:138 overwrite:ALRM:142 overwrite:36:164 \
		room:USR2:140 room:VTALRM:154; do
		phase=${row%%:*}
		sig=${row#*:}
		sig=${sig%:*}
		want=${row##*:}
		# The signal comes on entry to the first call that writes the
		# file, as the clean run's trace names it.
		if [ "$phase" = overwrite ]; then
			old_lines 30 >"$rcfile"
			set --
			printf '%b' "$two" >"$tmp/want"
		else
			printf 'OLD\n' >"$rcfile"
			set -- -e inject=fallocate:error=EOPNOTSUPP
			printf 'OLD\n' >"$tmp/want"
		fi
		sweep_rows "$@"
		at=$(echo "$rows" | grep -m 1 '^p*write') ||
			fail "$row: no write in the clean trace: $rows"
		# shellcheck disable=SC2046 # one argument a line
		strace_tool "$tmp/trace" $(sweep_filter) "$@" \
			-e "inject=${at%%:*}:signal=$sig:when=${at#*:}" \
			<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
		grep -q "^[0-9]* *--- SIG" "$tmp/trace" || fail "$row, $at: no signal was sent"
		[ "$status" -eq "$want" ] || fail "$row: status $status, wanted $want"
		expect_no_err
		cmp -s "$tmp/want" "$rcfile" || fail "$row: rc file: $(head -c 300 "$rcfile")"
	done
}

case_signal_that_would_not_end_the_tool() {
	# A signal that is ignored (nohup, a script's background job), whose
	# default does nothing, or that was blocked when the tool started
	# (it stays blocked after), comes while the run waits for the lock:
	# the run goes on and writes once the lock is free.
	need_python
	input "$two_in"
	for row in HUP:ignored INT:ignored WINCH:default TERM:blocked; do
		sig=${row%:*}
		how=${row#*:}
		printf 'OLD\n' >"$rcfile"
		exec 9<"$rcfile"
		flock -x 9 || skip "flock(1) is missing"
		env HOME="$home" "$ZORVES_PYTHON" -c '
import os, signal, sys
sig = getattr(signal, "SIG" + sys.argv[1])
if sys.argv[2] == "ignored":
    signal.signal(sig, signal.SIG_IGN)
elif sys.argv[2] == "blocked":
    signal.pthread_sigmask(signal.SIG_BLOCK, [sig])
os.execv(sys.argv[3], sys.argv[3:])' "$sig" "$how" "$bin" \
			<"$tmp/in" >"$tmp/out" 2>"$tmp/err" 9<&- &
		pid=$!
		hold_in_lock_wait "$pid"
		kill -s "$sig" "$pid"
		exec 9<&-
		kill -CONT "$pid"
		wait "$pid"
		status=$?
		[ "$status" -eq 0 ] || fail "$row: status $status: $(cat "$tmp/err")"
		expect_no_err
		expect_rcfile "$two"
	done
}

case_signal_while_waiting_for_lock() {
	# A signal before the first byte changes ends the run at once, with
	# the old file. (SIGTERM: a background job ignores SIGINT.)
	printf 'OLD\n' >"$rcfile"
	input "$two_in"
	exec 9<"$rcfile"
	stopped_waiting_for_lock
	kill -TERM "$pid"
	kill -CONT "$pid"
	wait "$pid"
	status=$?
	exec 9<&-
	expect_status 143
	expect_no_err
	expect_rcfile 'OLD\n'
}

case_lock_held_elsewhere() {
	# Another program holds the file's lock longer than a run of the tool
	# would: the tool gives up after a few seconds and touches nothing.
	printf 'OLD\n' >"$rcfile"
	input "$two_in"
	exec 9<"$rcfile"
	flock -x 9 || skip "flock(1) is missing"
	tool HOME="$home"
	exec 9<&-
	expect_status 255
	expect_err_is "zorves: $rcfile is busy: another program holds its lock; I left it as it was, sorry."
	expect_rcfile 'OLD\n'
}

case_renamed_while_waiting_for_lock() {
	# An editor saves by renaming its new file over the rc file while the
	# run waits for the lock: the run writes the file that the path names
	# now, not the one that nobody will read again.
	printf 'OLD\n' >"$rcfile"
	input "$two_in"
	exec 9<"$rcfile"
	stopped_waiting_for_lock
	printf 'EDITED\n' >"$home/saved"
	mv "$home/saved" "$rcfile"
	exec 9<&-
	kill -CONT "$pid"
	wait "$pid"
	status=$?
	expect_status 0
	expect_no_err
	[ "$(grep -c 'opened file ->' "$tmp/out")" -eq 1 ] || fail "success line not once"
	expect_rcfile "$two"
}

# opened_while_locked OUT ERR: the tool, on $tmp/in, opens the rc file
# while this shell holds its lock on descriptor 9; returns once the
# tool has said so, and waits for the lock. $pid is the tool's.
opened_while_locked() {
	flock -x 9 || skip "flock(1) is missing"
	# Emptied here, not by the run's own redirection, which may come after
	# the look below: what an earlier run left must not be taken for it.
	: >"$1"
	env HOME="$home" "$bin" <"$tmp/in" >"$1" 2>"$2" 8<&- 9<&- &
	pid=$!
	wait_for "$1" "opened file ->"
}

# has_open PID NAME: the process holds NAME open.
has_open() {
	for fd in /proc/"$1"/fd/*; do
		[ "$(readlink "$fd" 2>/dev/null)" = "$2" ] && return 0
	done
	return 1
}

case_path_changes_while_waiting_for_lock() {
	# What the path names changes while the run waits for the lock; the
	# run writes what the path names once it holds the lock, and nothing
	# else is left behind:
	# - made: the link named a missing file, which the run made; the link
	#   then leads elsewhere. The file it made goes again.
	# - back: the file goes, another comes, and then the first comes back
	#   while the run waits for the second one's lock. The run must not
	#   keep the first file's lock from the time before.
	input "$two_in"
	for row in made back; do
		rm -rf "$rcfile" "$home/dots"
		mkdir "$home/dots"
		if [ "$row" = made ]; then
			ln -s dots/a "$rcfile"
			# Stopped between the create and the lock, so that this shell
			# can take the lock of the file that the run made.
			strace_tool --background "$tmp/trace" -P "$home/dots/a" \
				-e trace=fcntl -e inject=fcntl:signal=STOP:when=1 \
				<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
			wait_for "$tmp/trace" "--- stopped by SIGSTOP"
			pid=$(tool_pid)
			exec 9<"$home/dots/a"
			flock -x 9 || skip "flock(1) is missing"
			kill -CONT "$pid"
			wait_for "$tmp/out" "opened file ->"
			ln -sfn dots/b "$rcfile"
			exec 9<&-
			wait "$tracer"
			status=$?
			[ ! -e "$home/dots/a" ] || fail "$row: the file the run made is left"
		else
			printf 'FIRST\n' >"$rcfile"
			printf 'SECOND\n' >"$home/second"
			exec 9<"$rcfile" 8<"$home/second"
			flock -x 8 || skip "flock(1) is missing"
			opened_while_locked "$tmp/out" "$tmp/err"
			mv "$rcfile" "$home/first"
			mv "$home/second" "$rcfile"
			exec 9<&-
			# The run has the second file open, and waits for its lock.
			wait_until "$row: the run to open the second file" has_open "$pid" "$rcfile"
			mv "$home/first" "$rcfile"
			exec 8<&-
			wait "$pid"
			status=$?
		fi
		[ "$status" -eq 0 ] || fail "$row: status $status: $(cat "$tmp/err")"
		expect_no_err
		[ "$(grep -c 'opened file ->' "$tmp/out")" -eq 1 ] || fail "$row: success line not once"
		expect_rcfile "$two"
	done
}

case_small_disk_relinked_to_same_inode_elsewhere() {
	# The link is pointed, while the run waits for the lock, at a file on
	# another file system that has the same inode number: a file is told
	# by its device and its inode together.
	input "$two_in"
	mkdir "$home/one" "$home/two"
	for d in one two; do
		mount -t tmpfs -o size=64k "zorves-$d" "$home/$d" || skip "cannot mount a tmpfs here"
	done
	trap 'umount "$home/one" "$home/two"; rm -rf "$tmp"' EXIT
	printf 'ONE\n' >"$home/one/f"
	printf 'TWO\n' >"$home/two/f"
	[ "$(stat -c %i "$home/one/f")" = "$(stat -c %i "$home/two/f")" ] ||
		skip "the two tmpfs gave their files different inode numbers"
	ln -s one/f "$rcfile"
	exec 9<"$home/one/f"
	opened_while_locked "$tmp/out" "$tmp/err"
	ln -sfn two/f "$rcfile"
	exec 9<&-
	wait "$pid"
	status=$?
	expect_status 0
	expect_no_err
	expect_rcfile "$two"
	[ "$(cat "$home/one/f")" = ONE ] || fail "the file the link left: $(cat "$home/one/f")"
}

case_removed_while_waiting_for_lock() {
	# A first run makes the file and fails (its sync; strace stops it
	# there); a second run that waited for the lock must not write into
	# the file that the first one removed.
	need_strace
	input "$one_in"
	held_write "$tmp/in" "$tmp/out1" "$tmp/err1" \
		-e inject=fsync:error=EIO:signal=STOP:when=1
	first_pid=$pid
	first_tracer=$tracer
	wait_traced_stop "$tmp/held_trace"
	printf '%s q\n' "$down_in" >"$tmp/in2"
	env HOME="$home" "$bin" <"$tmp/in2" >"$tmp/out" 2>"$tmp/err" &
	second=$!
	hold_in_lock_wait "$second"
	kill -CONT "$first_pid"
	wait "$first_tracer"
	first=$?
	kill -CONT "$second"
	wait "$second"
	status=$?
	[ "$first" -eq 255 ] || fail "first run: status $first"
	[ "$(told "$tmp/err1")" = old ] || fail "first run: $(cat "$tmp/err1")"
	expect_status 0
	expect_no_err
	expect_rcfile "$down"
}

case_renamed_while_writing() {
	# A program that does not ask for the lock renames its file over the
	# path while the run writes (stopped by strace as it makes room): the
	# run must not say that the file the path names holds the lines.
	need_strace
	printf 'OLD\n' >"$rcfile"
	input "$two_in"
	strace_tool --background "$tmp/trace" -e inject=fallocate:signal=STOP:when=1 \
		<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	wait_traced_stop "$tmp/trace"
	pid=$(tool_pid)
	printf 'EDITED\n' >"$home/saved"
	mv "$home/saved" "$rcfile"
	kill -CONT "$pid"
	wait "$tracer"
	status=$?
	expect_status 255
	expect_err_is "zorves: $rcfile was replaced by another program while I wrote it, so your entries are not in it; sorry."
	expect_rcfile 'EDITED\n'
	# The same with no old file, and the sync of the file the run made
	# failing meanwhile: the file that took the name is not the run's to
	# take away, nor damaged by it, and the message says whose it is.
	# The failed sync stops the tool, until the other file is in place.
	rm -f "$rcfile" "$tmp/trace"
	strace_tool --background "$tmp/trace" -P "$rcfile" -e trace=fsync \
		-e inject=fsync:error=EIO:signal=STOP:when=1 \
		<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	wait_for "$tmp/trace" "--- stopped by SIGSTOP"
	pid=$(tool_pid)
	printf 'EDITED\n' >"$home/saved"
	mv "$home/saved" "$rcfile"
	kill -CONT "$pid"
	wait "$tracer"
	status=$?
	expect_status 255
	expect_err_is "zorves: $rcfile was replaced by another program while I wrote it, so your entries are not in it; sorry."
	expect_rcfile 'EDITED\n'
}

case_home_moved_while_writing() {
	# The home directory is renamed while the run holds the file it made
	# there (strace stops it at CALL, failing it with ERROR if one is
	# given): the file lives on under the new name, where the run cannot
	# take it away. It says that it left the file it made, and what that
	# holds: none of its lines, or, once it had written, anything; never
	# with the text of an errno it never met.
	need_strace
	libc_text EIO
	input "$two_in"
	while read -r call error want; do
		rm -rf "$home" "$home.moved"
		mkdir "$home"
		inject="inject=$call:signal=STOP:when=1"
		[ "$error" = - ] || inject="inject=$call:error=$error:signal=STOP:when=1"
		rm -f "$tmp/trace"
		strace_tool --background "$tmp/trace" -e "$inject" \
			<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
		wait_traced_stop "$tmp/trace"
		pid=$(tool_pid)
		mv "$home" "$home.moved"
		kill -CONT "$pid"
		wait "$tracer"
		status=$?
		expect_status 255
		case $want in
		made) expect_err_is "zorves: I couldn't write $rcfile; I left the file I made there, as another program may have it now, without your entries; sorry." ;;
		more) expect_err_is "zorves: I couldn't write all of $rcfile ($libc); it may be damaged now, sorry." ;;
		esac
		expect_no_rcfile
		[ -e "$home.moved/.zorvesrc" ] || fail "$call: the file the run made went"
	done <<-EOF
		flock - made
		fsync EIO more
	EOF
}

# stops_or_ends N: strace's trace shows the tool stopped N times, or gone.
stops_or_ends() {
	[ "$(grep -c 'stopped by SIGSTOP' "$tmp/trace")" -ge "$1" ] ||
		grep -q '^+++ ' "$tmp/trace"
}

case_kept_changing() {
	# Each time the run is about to lock the file, the path is made to name
	# another file: it gives up after three tries and leaves the file to
	# whoever writes it. strace stops the tool on entry to each lock call;
	# the case renames a new file over the path and lets it go on.
	need_strace
	printf 'OLD\n' >"$rcfile"
	input "$two_in"
	strace_tool --background "$tmp/trace" -e trace=flock -e inject=flock:signal=STOP \
		<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	pid=$(tool_pid)
	i=0
	while :; do
		i=$((i + 1))
		wait_until "stop $i or the end: $(cat "$tmp/trace")" stops_or_ends "$i"
		! grep -q '^+++ ' "$tmp/trace" || break
		printf 'EDIT %s\n' "$i" >"$home/saved"
		mv "$home/saved" "$rcfile"
		kill -CONT "$pid"
	done
	wait "$tracer"
	status=$?
	# The path is opened and locked three times in all, no more.
	[ "$((i - 1))" -eq 3 ] || fail "the tool took the lock $((i - 1)) times, not three"
	expect_status 255
	expect_err_is "zorves: $rcfile kept changing under me: another program replaced it each time I had it; I left it to that program, sorry."
	grep -q '^EDIT [0-9]*$' "$rcfile" || fail "rc file: $(cat "$rcfile")"
}

case_two_runs_at_once() {
	# The second run waits for the first, stopped by strace as it writes,
	# and then writes its own whole set.
	seq 1 100 >"$rcfile"
	input "$one_in"
	held_write "$tmp/in" "$tmp/out1" "$tmp/err1" -e inject=write,writev:signal=STOP:when=1
	wait_traced_stop "$tmp/held_trace"
	printf '%s q\n' "$down_in" >"$tmp/in2"
	env HOME="$home" "$bin" <"$tmp/in2" >"$tmp/out" 2>"$tmp/err" &
	second=$!
	hold_in_lock_wait "$second"
	kill -CONT "$pid"
	wait "$tracer"
	first=$?
	kill -CONT "$second"
	wait "$second"
	status=$?
	[ "$first" -eq 0 ] || fail "first run: status $first: $(cat "$tmp/err1")"
	[ ! -s "$tmp/err1" ] || fail "first run: $(cat "$tmp/err1")"
	expect_status 0
	expect_no_err
	expect_rcfile "$down"
}

case_every_signal_sweep() {
	# Every signal number the kernel delivers, but KILL and STOP, sent at
	# two moments: on entry to the lock (before a byte changes) and on
	# entry to the write of the new lines over a longer old file. One
	# whose default ends the tool ends it (128 + the number, no message),
	# with the old file in the first case and exactly the new lines in
	# the second; any other leaves the new lines and status 0. One that
	# stops the tool stops it once the file is whole, and CONT lets it end.
	need_strace
	# No core files from the signals that dump one. (dash and bash both
	# take -c.)
	# shellcheck disable=SC3045
	ulimit -c 0
	input "$two_in"
	printf '%b' "$two" >"$tmp/new"
	old_lines 30 >"$tmp/old"
	runs=0
	tally=""
	for sig in $(seq 1 64); do
		[ "$sig" -eq 9 ] || [ "$sig" -eq 19 ] && continue
		case $sig in
		17 | 18 | 23 | 28) ends=no ;;
		20 | 21 | 22) ends=stops ;;
		*) ends=yes ;;
		esac
		for at in flock writev; do
			cp "$tmp/old" "$rcfile"
			rm -f "$tmp/trace"
			# The sanitizers' own handlers for faults are kept out of it.
			set -- env ASAN_OPTIONS=detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0 \
				HOME="$home" strace -o "$tmp/trace" \
				-P "$rcfile" -e "inject=$at:signal=$sig:when=1" "$bin"
			# In the foreground: a background job starts with SIGINT and
			# SIGQUIT ignored.
			if [ "$ends" != stops ]; then
				# The shell's note of the signal goes to the command's own
				# standard error: /dev/null, the tool's being set inside.
				sh -c 'exec 2>"$0"; exec "$@"' "$tmp/err" "$@" \
					<"$tmp/in" >"$tmp/out" 2>/dev/null
				status=$?
			else
				# strace's own trace tells when the tool has stopped; it
				# is then let go. In an orphaned process group the kernel
				# throws the stop away and the run ends by itself.
				"$@" <"$tmp/in" >"$tmp/out" 2>"$tmp/err" &
				tracer=$!
				wait_until "signal $sig at $at: the run to end" let_go_once_stopped
				wait "$tracer"
				status=$?
			fi
			runs=$((runs + 1))
			row="signal $sig at $at"
			want=0
			[ "$ends" = yes ] && want=$((128 + sig))
			[ "$status" -eq "$want" ] || fail "$row: status $status, wanted $want: $(cat "$tmp/err")"
			[ ! -s "$tmp/err" ] || fail "$row: $(cat "$tmp/err")"
			if [ "$ends" = yes ] && [ "$at" = flock ]; then
				cmp -s "$tmp/old" "$rcfile" || fail "$row: not the old file"
				tally="$tally old"
			else
				cmp -s "$tmp/new" "$rcfile" || fail "$row: not the new lines: $(head -c 200 "$rcfile")"
				tally="$tally new"
			fi
		done
	done
	echo "$runs runs:$(echo "$tally" | tr ' ' '\n' | grep . | sort | uniq -c | tr -s ' \n' ' ')"
}

# let_go_once_stopped: true once the run under strace ($tracer) has ended;
# while the trace shows the tool stopped, the file must be whole, and the
# tool is let go on (a stop signal in the every-signal sweep).
let_go_once_stopped() {
	gone "$tracer" && return 0
	if grep -q -- '--- stopped by' "$tmp/trace" 2>/dev/null; then
		cmp -s "$tmp/new" "$rcfile" ||
			fail "signal $sig at $at: stopped before the file was whole"
		# shellcheck disable=SC2046 # strace's children
		kill -CONT $(cat "/proc/$tracer/task/$tracer/children" 2>/dev/null) 2>/dev/null
	fi
	return 1
}

case_fifo_reader_never_reads() {
	# A FIFO whose reader never reads: the write waits, and a signal ends
	# the tool as it would any program. Signals are held only while a
	# regular file's bytes change. (swapped: the path named a regular
	# file when the run opened it, and names the FIFO once the run has
	# waited for the lock.)
	input "$two_in"
	for row in TERM:143:fifo HUP:129:fifo USR1:138:fifo TERM:143:swapped; do
		sig=${row%%:*}
		rm -f "$rcfile" "$home/fifo"
		mkfifo "$home/fifo" || skip "mkfifo failed"
		exec 8<>"$home/fifo"
		# The pipe full, so that the tool's write waits.
		head -c 65536 /dev/zero >&8
		if [ "${row##*:}" = fifo ]; then
			mv "$home/fifo" "$rcfile"
			env HOME="$home" "$bin" <"$tmp/in" >"$tmp/out" 2>"$tmp/err" &
			pid=$!
		else
			printf 'OLD\n' >"$rcfile"
			exec 9<"$rcfile"
			opened_while_locked "$tmp/out" "$tmp/err"
			mv "$home/fifo" "$rcfile"
			exec 9<&-
		fi
		wait_until "$sig: the tool to wait to write" waits_in_pipe_write "$pid"
		kill -s "$sig" "$pid"
		ends_by_signal "$pid" "$sig: the tool held the signal while a FIFO's reader did not read"
		wait "$pid"
		status=$?
		exec 8<&-
		want=${row#*:}
		[ "$status" -eq "${want%:*}" ] || fail "$row: status $status"
		expect_no_err
	done
	# The same where the tool waits earlier, before the lock, to say that
	# the FIFO is open: its standard output is a full pipe. A stop signal
	# stops it there too (in a process group of its own, which the kernel
	# lets stop).
	need_python
	for row in TERM:143 HUP:129 USR1:138 TSTP:stopped; do
		sig=${row%:*}
		rm -f "$rcfile"
		mkfifo "$rcfile" || skip "mkfifo failed"
		env HOME="$home" "$ZORVES_PYTHON" -c '
import fcntl, os, signal, subprocess, sys, waits
fifo, sig, err = sys.argv[1], getattr(signal, "SIG" + sys.argv[2]), sys.argv[3]
entry = sys.argv[4].encode()
reader = os.open(fifo, os.O_RDWR)
r, w = os.pipe()
fcntl.fcntl(r, 1031, 4096)  # F_SETPIPE_SZ: one page
tool = subprocess.Popen(sys.argv[5:], stdin=subprocess.PIPE, stdout=w,
                        stderr=open(err, "wb"), process_group=0)
def state():
    return open("/proc/%d/stat" % tool.pid).read().split(") ")[1][0]
def waits_to_write():
    wchan = open("/proc/%d/wchan" % tool.pid).read()
    return "pipe_write" in wchan or "poll" in wchan
try:
    tool.stdin.write(entry + b"\n")
    tool.stdin.flush()
    waits.read_until(r, "the second key prompt",
                     lambda seen: seen.count(b"to quit.  : ") >= 2)
    # The pipe full, and then the last answer. The descriptor is shared
    # with the tool, whose write must wait, not fail: blocking again after.
    os.set_blocking(w, False)
    try:
        while True:
            os.write(w, b"x" * 512)
    except BlockingIOError:
        pass
    os.set_blocking(w, True)
    tool.stdin.write(b"q\n")
    tool.stdin.close()
    # It waits in the write, or polls for room while it holds signals.
    waits.until("the tool to wait to write", waits_to_write)
    os.kill(tool.pid, sig)
    if sig == signal.SIGTSTP:
        waits.until("the tool to stop while its output could not go out",
                    lambda: state() == "T")
        tool.kill()
        tool.wait()
        print("stopped")
        sys.exit(0)
    status = waits.ended(tool, "the tool, sent the signal while its output"
                         " could not go out,")
except waits.WaitFailed as e:
    tool.kill()
    sys.exit(str(e))
sys.exit(128 - status if status < 0 else status)' \
			"$rcfile" "$sig" "$tmp/err" "$up_in" "$bin" >"$tmp/out"
		status=$?
		want=${row#*:}
		if [ "$want" = stopped ]; then
			if [ "$status" -ne 0 ] || ! grep -qx stopped "$tmp/out"; then
				fail "$sig, output full: status $status"
			fi
		else
			[ "$status" -eq "$want" ] || fail "$sig, output full: status $status"
		fi
		expect_no_err
	done
}

case_made_then_written_by_another_run() {
	# A first run makes the file and is stopped before it takes the lock
	# (as a paused terminal or a full pipe holds its success line); a
	# second run writes its lines meanwhile and ends. The first then fails
	# (a file-size limit): the file it made is the second run's now, and
	# stays as that run left it.
	need_strace
	command -v prlimit >/dev/null || skip "prlimit (util-linux) is missing"
	big_input
	env ASAN_OPTIONS=detect_leaks=0 HOME="$home" prlimit --fsize=4096 \
		strace -o "$tmp/trace" -P "$rcfile" -e inject=fcntl:signal=STOP:when=1 \
		"$bin" <"$tmp/in" >/dev/null 2>"$tmp/err1" &
	tracer=$!
	# A tracee shows the same state at each of strace's stops: its trace
	# tells when it has really stopped.
	wait_for "$tmp/trace" "--- stopped by SIGSTOP"
	pid=$(tool_pid)
	[ -e "$rcfile" ] || fail "the first run made no file"
	printf '%s q\n' "$down_in" >"$tmp/in2"
	env HOME="$home" "$bin" <"$tmp/in2" >"$tmp/out" 2>"$tmp/err"
	status=$?
	[ "$status" -eq 0 ] || fail "second run: status $status: $(cat "$tmp/err")"
	kill -CONT "$pid"
	wait "$tracer"
	first=$?
	[ "$first" -eq 255 ] || fail "first run: status $first: $(cat "$tmp/err1")"
	[ "$(cat "$tmp/err1")" = "zorves: I couldn't write $rcfile (File too large); I left it as it was, sorry." ] ||
		fail "first run: $(cat "$tmp/err1")"
	expect_rcfile "$down"
}

case_made_then_locked_by_another() {
	# A run makes the file, and its first try at the lock fails (stopped
	# there by strace); meanwhile another program opens the file, takes
	# its lock and writes. The run must not empty or remove the file whose
	# lock it cannot have: it leaves it to that program, and says so.
	need_strace
	input "$two_in"
	strace_tool --background "$tmp/trace" -P "$rcfile" \
		-e inject=flock:error=EIO:signal=STOP:when=1 \
		<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	wait_traced_stop "$tmp/trace"
	pid=$(tool_pid)
	[ -e "$rcfile" ] || fail "the run made no file"
	exec 9>>"$rcfile"
	flock -x 9 || skip "flock(1) is missing"
	printf 'OTHER\n' >&9
	kill -CONT "$pid"
	wait "$tracer"
	status=$?
	exec 9>&-
	expect_status 255
	expect_err_is "zorves: I couldn't write $rcfile; I left the file I made there, as another program may have it now, without your entries; sorry."
	expect_rcfile 'OTHER\n'
}

case_written_between_create_and_first_look() {
	# Another program writes into the file the run has just made, before
	# the run's first look at it (strace stops the run as the create
	# returns); the run then fails (its lock fails). What the other
	# program wrote is never taken away: a file made and not empty at the
	# first look is not the run's own.
	need_strace
	input "$two_in"
	env ASAN_OPTIONS=detect_leaks=0 HOME="$home" strace -o "$tmp/clean" -P "$rcfile" \
		-e trace=openat,open "$bin" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	n=$(grep -n 'O_CREAT' "$tmp/clean" | head -1 | cut -d: -f1)
	call=$(sed -n "${n}s/(.*//p" "$tmp/clean")
	[ -n "$n" ] || fail "no create: $(cat "$tmp/clean")"
	rm -f "$rcfile"
	strace_tool --background "$tmp/trace" -P "$rcfile" \
		-e "inject=$call:signal=STOP:when=$(head -n "$n" "$tmp/clean" | grep -c "^$call(")" \
		-e inject=flock:error=EIO:when=1 \
		<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	wait_traced_stop "$tmp/trace"
	pid=$(tool_pid)
	[ -e "$rcfile" ] || fail "the run made no file"
	printf 'OTHER\n' >>"$rcfile"
	kill -CONT "$pid"
	wait "$tracer"
	status=$?
	expect_status 255
	expect_rcfile 'OTHER\n'
}

case_made_then_written_then_name_unsynced() {
	# A first run makes the file and is stopped before it takes the lock;
	# a second run writes its lines meanwhile. The first then writes its
	# own over them, but the sync of the name it made fails: the file
	# holds its lines, and is not its own to take away; the message says
	# that the lines are in, and that it cannot tell whether the name is.
	need_strace
	input "$two_in"
	strace_tool --background "$tmp/trace" -P "$rcfile" -P "$home" \
		-e inject=fcntl:signal=STOP:when=1 -e inject=fsync:error=EIO:when=2 \
		<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	wait_traced_stop "$tmp/trace"
	pid=$(tool_pid)
	[ -e "$rcfile" ] || fail "the first run made no file"
	printf '%s q\n' "$down_in" >"$tmp/in2"
	env HOME="$home" "$bin" <"$tmp/in2" >/dev/null 2>"$tmp/err2"
	second=$?
	[ "$second" -eq 0 ] || fail "second run: status $second: $(cat "$tmp/err2")"
	kill -CONT "$pid"
	wait "$tracer"
	status=$?
	grep -q 'fsync(.*INJECTED' "$tmp/trace" || fail "the name's sync never failed"
	expect_status 255
	libc_text EIO
	expect_err_is "zorves: I wrote your entries, but I can't tell whether $rcfile still names the file that holds them ($libc); look at it, sorry."
	expect_rcfile "$two"
}

# stamped_later FILE: a file changed now gets a later time stamp than
# FILE's change time.
stamped_later() {
	: >"$tmp/stamp"
	[ "$(stat -c %z "$tmp/stamp")" != "$(stat -c %z "$1")" ]
}

case_another_program_meanwhile() {
	# Another program changes what the path names, or the file the run
	# made, while the run is stopped at one of its calls (strace stops
	# it there); and the run then goes on, or its write fails. The run
	# takes away only a file it made that is still as it made it: a file
	# another program made, changed or took over is left to it, and one
	# that the run cannot vouch for (its look at the file fails) too.
	# (strace's signal comes as the call returns: the run stops after the
	# call, before the next.)
	# - created: the file is made between the run's open, which found none,
	#   and its create: the run writes that file.
	# - chmodded: the file the run made gets another mode as the run takes
	#   the lock, before it looks at the file again.
	# - unreadable: the look at the file once locked fails.
	# - moved_and_linked: the file the run made is moved, and a link to it
	#   put at the path, as a dotfile manager does.
	# - directory_moved: the directory of the file made through a link is
	#   moved away, and a plain file put in its place: the file the run
	#   made cannot be found to be taken away, and the run must not say
	#   that it left things as they were.
	# - became_directory, link_directory_became_file: as the run takes the
	#   lock, the path comes to name a directory, or a path through a plain
	#   file: the run cannot open what the path names now, and says so.
	need_strace
	input "$one_in"
	for row in created chmodded unreadable moved_and_linked directory_moved \
		became_directory link_directory_became_file; do
		rm -rf "$home"
		mkdir "$home"
		watch=$rcfile
		stop=yes
		case $row in
		created) set -- -e inject=open,openat:signal=STOP:when=1 ;;
		chmodded) set -- -e inject=flock:signal=STOP:when=1 -e inject=writev:error=EIO:when=1 ;;
		unreadable)
			stop=no
			look=$(look_after_lock fd)
			[ -n "$look" ] || fail "$row: no look at the file after the lock in a clean run"
			set -- -e "inject=${look%%:*}:error=EIO:when=${look#*:}" -e inject=writev:error=EIO:when=1
			;;
		moved_and_linked)
			mkdir "$home/dots"
			set -- -e inject=writev:error=EIO:signal=STOP:when=1
			;;
		directory_moved)
			mkdir "$home/dots"
			ln -s dots/zorvesrc "$rcfile"
			watch=$home/dots/zorvesrc
			set -- -e inject=writev:error=EIO:signal=STOP:when=1
			;;
		became_directory)
			printf 'OLD\n' >"$rcfile"
			set -- -e inject=flock:signal=STOP:when=1
			;;
		link_directory_became_file)
			mkdir "$home/dots"
			printf 'OLD\n' >"$home/dots/zorvesrc"
			ln -s dots/zorvesrc "$rcfile"
			watch=$home/dots/zorvesrc
			set -- -e inject=flock:signal=STOP:when=1
			;;
		esac
		rm -f "$tmp/trace"
		if [ "$stop" = yes ]; then
			strace_tool --background "$tmp/trace" -P "$watch" "$@" \
				<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
			wait_traced_stop "$tmp/trace"
			pid=$(tool_pid)
			case $row in
			created) printf 'OTHER\n' >"$rcfile" ;;
			chmodded)
				# The change must show in the file's time stamp, which the
				# kernel takes from a clock that ticks in steps.
				wait_until "the clock to pass the time the file was made" \
					stamped_later "$rcfile"
				chmod 0600 "$rcfile"
				;;
			moved_and_linked)
				mv "$rcfile" "$home/dots/zorvesrc"
				ln -s dots/zorvesrc "$rcfile"
				;;
			directory_moved | link_directory_became_file)
				mv "$home/dots" "$home/dots.old"
				: >"$home/dots"
				;;
			became_directory)
				rm "$rcfile"
				mkdir "$rcfile"
				;;
			esac
			kill -CONT "$pid"
			wait "$tracer"
			status=$?
		else
			strace_tool "$tmp/trace" -P "$watch" "$@" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
		fi
		if [ "$row" = created ]; then
			[ "$status" -eq 0 ] || fail "$row: status $status: $(cat "$tmp/err")"
			expect_no_err
			expect_rcfile "$up"
			continue
		fi
		[ "$status" -eq 255 ] || fail "$row: status $status: $(cat "$tmp/err")"
		expect_err "$rcfile"
		case $row in
		chmodded)
			[ -f "$rcfile" ] || fail "$row: the changed file was taken away"
			[ ! -s "$rcfile" ] || fail "$row: the run wrote into a file it left"
			[ "$(stat -c %a "$rcfile")" = 600 ] || fail "$row: mode $(stat -c %a "$rcfile")"
			;;
		unreadable) [ -f "$rcfile" ] || fail "$row: a file the run cannot vouch for was taken away" ;;
		moved_and_linked)
			[ -L "$rcfile" ] || fail "$row: the other program's link was taken away"
			[ -f "$home/dots/zorvesrc" ] || fail "$row: the moved file was taken away"
			;;
		directory_moved)
			[ "$(told)" != old ] ||
				fail "$row: said it left the file, though the file it made is still in dots.old: $(cat "$tmp/err")"
			;;
		became_directory | link_directory_became_file)
			expect_err_is "zorves: Can't open menufile ($rcfile) for writing. Can't really do a whole lot here, gorbley."
			if [ "$row" = became_directory ]; then
				[ -d "$rcfile" ] || fail "$row: the directory is gone"
			else
				[ "$(cat "$home/dots.old/zorvesrc")" = OLD ] || fail "$row: the old file changed"
			fi
			;;
		esac
	done
}

# written_in_same_step: one try of ext2_made_file_written_in_same_step;
# false when the other program's byte came in a later second than the
# file was made, which the time stamps would show.
written_in_same_step() {
	rm -f "$rcfile" "$tmp/trace"
	strace_tool --background "$tmp/trace" -P "$rcfile" -e inject=flock:signal=STOP:when=1 \
		-e inject=writev:error=EIO:when=1 <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	wait_traced_stop "$tmp/trace"
	pid=$(tool_pid)
	made=$(stat -c '%y %z' "$rcfile")
	printf x >>"$rcfile"
	now=$(stat -c '%y %z' "$rcfile")
	kill -CONT "$pid"
	wait "$tracer"
	status=$?
	[ "$now" = "$made" ]
}

case_ext2_made_file_written_in_same_step() {
	# Time stamps in steps of a second (ext2 with 128-byte inodes): the
	# run makes the file, and another program writes a byte into it in
	# the same second, as the run takes the lock; then the run's write
	# fails. Only the size shows that the file is no longer as the run
	# made it: it is the other program's, and stays. (A try whose byte
	# came in the next second shows in the time stamps, and is made
	# again.)
	need_strace
	ext2_inode_size=128
	ext2_disk
	input "$one_in"
	poll_until written_in_same_step || fail "never wrote in the second the file was made"
	[ "$status" -eq 255 ] || fail "status $status: $(cat "$tmp/err")"
	expect_err "$rcfile"
	[ "$(cat "$rcfile" 2>&1)" = x ] || fail "the other program's file: $(cat "$rcfile" 2>&1)"
}

case_success_line_into_full_pipe() {
	# Standard output a pipe whose reader has stopped reading, with room
	# for the questions but not for the "opened file" line: the tool
	# waits there, before any byte of the file changes, and a signal ends
	# it as it would any program, the old file kept.
	input "$one_in"
	printf 'OLD\n' >"$rcfile"
	env HOME="$home" "$bin" <"$tmp/in" >"$tmp/plain" 2>/dev/null
	room=$(grep -bo 'opened file' "$tmp/plain" | cut -d: -f1)
	[ -n "$room" ] || fail "no opened line in a plain run"
	# (Not INT: a background job starts with it ignored.)
	for row in TERM:143 USR1:138 HUP:129; do
		sig=${row%:*}
		printf 'OLD\n' >"$rcfile"
		rm -f "$tmp/pipe"
		mkfifo "$tmp/pipe" || skip "mkfifo failed"
		exec 8<>"$tmp/pipe"
		# The pipe holds 64 KiB; what it is short of that is the room.
		head -c "$((65536 - room - 1))" /dev/zero >&8
		env HOME="$home" "$bin" <"$tmp/in" >"$tmp/pipe" 2>"$tmp/err" &
		pid=$!
		# Its input is a file, so once it sleeps it waits for its output.
		# (It sleeps until room or a signal comes.)
		wait_until "$sig: the tool to wait to write" is_sleeping "$pid"
		kill -s "$sig" "$pid"
		if ! poll_until gone "$pid"; then
			kill -KILL "$pid"
			exec 8<&-
			fail "$sig: the tool held the signal while its standard output did not drain"
		fi
		wait "$pid"
		status=$?
		exec 8<&-
		[ "$status" -eq "${row#*:}" ] || fail "$sig: status $status"
		expect_no_err
		expect_rcfile 'OLD\n'
	done
}

case_error_line_into_full_pipe() {
	# Standard error a pipe whose reader has stopped reading, full, when
	# the run has to tell that it failed (the file's sync, made to fail):
	# the file is what it will stay, and a signal ends the tool while it
	# waits, as it would any program.
	need_strace
	input "$one_in"
	rm -f "$tmp/pipe"
	mkfifo "$tmp/pipe" || skip "mkfifo failed"
	exec 8<>"$tmp/pipe"
	head -c 65536 /dev/zero >&8
	strace_tool --background /dev/null -P "$rcfile" -e inject=fsync:error=EIO \
		<"$tmp/in" >"$tmp/out" 2>"$tmp/pipe"
	pid=$(tool_pid)
	wait_for "$tmp/out" "opened file ->"
	wait_until "the tool to wait to tell" is_sleeping "$pid"
	kill -TERM "$pid"
	wait "$tracer"
	status=$?
	exec 8<&-
	expect_status 143
	# The file it made and could not sync is gone again.
	expect_no_rcfile
}

case_full_pipe_and_poll_fails() {
	# As the two cases above, with the tool's look for room failing
	# (poll, ENOMEM): a look that cannot answer is no room, and a signal
	# still ends the tool while its output does not drain.
	need_strace
	input "$one_in"
	printf 'OLD\n' >"$rcfile"
	env HOME="$home" "$bin" <"$tmp/in" >"$tmp/plain" 2>/dev/null
	room=$(grep -bo 'opened file' "$tmp/plain" | cut -d: -f1)
	[ -n "$room" ] || fail "no opened line in a plain run"
	# stream:what its pipe is short of 64 KiB:the polls that fail:the
	# call that fails first (or -):the file left. (The first look, on
	# standard output, is to a file in the second row.)
	for row in out:$((room + 1)):1+:-:OLD err:0:2+:fsync:none; do
		IFS=: read -r stream short polls extra left <<-EOF
			$row
		EOF
		printf 'OLD\n' >"$rcfile"
		[ "$left" = none ] && rm -f "$rcfile"
		rm -f "$tmp/pipe"
		mkfifo "$tmp/pipe" || skip "mkfifo failed"
		exec 8<>"$tmp/pipe"
		head -c "$((65536 - short))" /dev/zero >&8
		set -- -e inject=poll:error=ENOMEM:when="$polls"
		[ "$extra" = - ] || set -- "$@" -e inject="$extra":error=EIO
		if [ "$stream" = out ]; then
			strace_tool --background "$tmp/trace" "$@" \
				<"$tmp/in" >"$tmp/pipe" 2>"$tmp/err"
		else
			strace_tool --background "$tmp/trace" "$@" \
				<"$tmp/in" >"$tmp/out" 2>"$tmp/pipe"
		fi
		pid=$(tool_pid)
		wait_for "$tmp/trace" "ENOMEM (Cannot allocate memory) (INJECTED)"
		kill -TERM "$pid"
		if ! poll_until gone "$pid"; then
			kill -KILL "$pid"
			wait "$tracer"
			exec 8<&-
			fail "std$stream: the tool held the signal while its look for room failed"
		fi
		wait "$tracer"
		status=$?
		exec 8<&-
		[ "$status" -eq 143 ] || fail "std$stream: status $status"
		if [ "$left" = none ]; then
			expect_no_rcfile
		else
			expect_rcfile 'OLD\n'
		fi
	done
}

# waiting_calls TRACE: the calls in TRACE that slept, or could have: a
# look with a time to wait, a pause.
waiting_calls() {
	grep -E '^(poll|ppoll)\(.*, ([1-9][0-9]*|-1|NULL.*)\) +=|^(clock_)?nanosleep\(|^(p?select6?|epoll_p?wait)\(' "$1"
}

# sleeps_in_poll PID: the process sleeps in poll(2).
sleeps_in_poll() {
	is_sleeping "$1" && grep -q poll "/proc/$1/wchan" 2>/dev/null
}

case_lock_wait_sleeps() {
	# While another program holds the lock the run sleeps: one call that
	# waits, which the lock, a signal that ends the run, or the end of the
	# wait ends at once (its helper waits in flock meanwhile, and is gone
	# with the wait). Where no helper or no watch on the signals can be
	# had, the wait looks again and again instead, with the same outcome;
	# and a helper that cannot be killed dies with the run, unwaited for.
	# how:what happens while it waits:status
	input "$two_in"
	for row in helper:held:255 helper:released:0 helper:TERM:143 \
		pipe2:released:0 pipe2:TERM:143 fork:released:0 fork:TERM:143 \
		signalfd4:released:0 signalfd4:TERM:143 kill:held:255; do
		IFS=: read -r how event want <<-EOF
			$row
		EOF
		printf 'OLD\n' >"$rcfile"
		exec 9<"$rcfile"
		flock -x 9 || skip "flock(1) is missing"
		set --
		case $how in
		pipe2) set -- -e inject=pipe2:error=EMFILE ;;
		fork) set -- -e inject=clone,fork:error=EAGAIN ;;
		signalfd4) set -- -e inject=signalfd4:error=EMFILE ;;
		kill) set -- -e inject=kill:error=EPERM ;;
		esac
		strace_tool --background "$tmp/trace" "$@" \
			<"$tmp/in" >"$tmp/out" 2>"$tmp/err" 9<&-
		pid=$(tool_pid)
		if [ "$how" = helper ] || [ "$how" = kill ]; then
			wait_until "$row: the tool to wait for the lock" waits_for_lock "$pid"
			helper=$(children "$pid")
		else
			wait_for "$tmp/trace" "(INJECTED)"
			wait_until "$row: the tool to wait for the lock" sleeps_in_poll "$pid"
		fi
		case $event in
		released) exec 9<&- ;;
		TERM) kill -TERM "$pid" ;;
		esac
		# (The shell's note of a death by a signal is the status's to tell.)
		wait "$tracer" 2>/dev/null
		status=$?
		exec 9<&-
		[ "$status" -eq "$want" ] || fail "$row: status $status: $(cat "$tmp/err")"
		case $event in
		released) expect_rcfile "$two" ;;
		*) expect_rcfile 'OLD\n' ;;
		esac
		if [ "$event" = held ]; then
			expect_err_is "zorves: $rcfile is busy: another program holds its lock; I left it as it was, sorry."
		else
			expect_no_err
		fi
		case $how in
		helper) ;;
		kill)
			# The helper that could not be killed dies with the run.
			grep -q '^kill(.*(INJECTED)' "$tmp/trace" || fail "$row: the kill never failed"
			wait_until "$row: the helper to die with the run" gone "$helper"
			continue
			;;
		*) continue ;;
		esac
		gone "$helper" || fail "$row: the helper $helper outlived the wait"
		waited=$(waiting_calls "$tmp/trace")
		if [ -z "$waited" ] || [ "$(echo "$waited" | wc -l)" -ne 1 ]; then
			fail "$row: not one call that waits: $waited"
		fi
		# Woken by the helper or the signal, not by the end of the wait.
		case $event in
		held) want='= 0 (Timeout)' ;;
		*) want='= 1 (' ;;
		esac
		echo "$waited" | grep -qF -- "$want" || fail "$row: $waited"
	done
}

# told_or_gone PID: the lock's helper PID has told the run and waits to
# be killed, or has ended.
told_or_gone() {
	gone "$1" && return 0
	is_sleeping "$1" && ! grep -q lock "/proc/$1/wchan" 2>/dev/null
}

case_pid_ns_helper_killed_only_by_its_run() {
	# Started with SIGCHLD ignored, a process's children are reaped as
	# they end, with no one waiting: a lock's helper that ended by itself
	# once it had the lock would free its pid before the run kills it, and
	# the kill would hit whatever process took that pid meanwhile. Here a
	# process is made to take it, if free (this case has pids of its own),
	# while the run is stopped between the helper's word and the kill.
	need_strace
	env --ignore-signal=CHLD true 2>/dev/null || skip "env(1) cannot ignore signals"
	input "$two_in"
	for pass in clean stopped; do
		printf 'OLD\n' >"$rcfile"
		exec 9<"$rcfile"
		flock -x 9 || skip "flock(1) is missing"
		set -- -e trace=read,kill
		[ "$pass" = clean ] || set -- "$@" -e inject=read:signal=STOP:when="$reads"
		strace -o "$tmp/trace" "$@" env --ignore-signal=CHLD \
			ASAN_OPTIONS=detect_leaks=0 HOME="$home" "$bin" \
			<"$tmp/in" >"$tmp/out" 2>"$tmp/err" 9<&- &
		tracer=$!
		pid=$(tool_pid)
		wait_until "$pass: the tool to wait for the lock" waits_for_lock "$pid"
		helper=$(children "$pid")
		exec 9<&-
		decoy=
		if [ "$pass" = stopped ]; then
			wait_traced_stop "$tmp/trace"
			wait_until "the helper $helper to tell the run" told_or_gone "$helper"
			if gone "$helper"; then
				echo $((helper - 1)) >/proc/sys/kernel/ns_last_pid
				sleep $((wait_bound * 2)) &
				decoy=$!
				[ "$decoy" -eq "$helper" ] || fail "the decoy took pid $decoy, not $helper"
			fi
			kill -CONT "$pid"
		fi
		wait "$tracer"
		status=$?
		expect_status 0
		expect_rcfile "$two"
		# The read of the helper's word is the last before the kill.
		[ "$pass" = clean ] && reads=$(sed -n '/^kill(/q;/^read(/p' "$tmp/trace" | wc -l)
		[ -n "$decoy" ] || continue
		kill -TERM "$decoy" 2>/dev/null
		wait "$decoy"
		[ $? -eq 143 ] || fail "the run killed process $decoy, which had taken its helper's pid"
	done
}

case_room_wait_sleeps() {
	# Standard output (the "opened file" line) or standard error (a
	# failed sync's message) is a pipe whose reader has stopped reading,
	# while signals are held: the run sleeps in one call until the reader
	# takes what the pipe holds, and then says all it had to, byte for
	# byte. stream:the call that fails (or -):status
	need_strace
	input "$one_in"
	for row in out:-:0 err:fsync:255; do
		IFS=: read -r stream failing want <<-EOF
			$row
		EOF
		set --
		[ "$failing" = - ] || set -- -e inject="$failing":error=EIO
		rm -f "$rcfile"
		strace_tool /dev/null "$@" <"$tmp/in" >"$tmp/plain_out" 2>"$tmp/plain_err"
		if [ "$stream" = out ]; then
			room=$(grep -bo 'opened file' "$tmp/plain_out" | cut -d: -f1)
			[ -n "$room" ] || fail "no opened line in a plain run"
			short=$((room + 1))
		else
			short=0
		fi
		rm -f "$rcfile" "$tmp/pipe"
		mkfifo "$tmp/pipe" || skip "mkfifo failed"
		exec 8<>"$tmp/pipe"
		head -c "$((65536 - short))" /dev/zero >&8
		if [ "$stream" = out ]; then
			strace_tool --background "$tmp/trace" "$@" \
				<"$tmp/in" >"$tmp/pipe" 2>"$tmp/err"
		else
			strace_tool --background "$tmp/trace" "$@" \
				<"$tmp/in" >"$tmp/out" 2>"$tmp/pipe"
		fi
		pid=$(tool_pid)
		wait_until "std$stream: the tool to wait for room" sleeps_in_poll "$pid"
		cat "$tmp/pipe" >"$tmp/drained" 8<&- &
		reader=$!
		exec 8<&-
		wait "$tracer"
		status=$?
		wait "$reader"
		[ "$status" -eq "$want" ] || fail "std$stream: status $status"
		tail -c "+$((65536 - short + 1))" "$tmp/drained" >"$tmp/got"
		cmp -s "$tmp/plain_$stream" "$tmp/got" ||
			fail "std$stream: not what a plain run says: $(diff "$tmp/plain_$stream" "$tmp/got" | head -5)"
		waited=$(waiting_calls "$tmp/trace")
		if [ -z "$waited" ] || [ "$(echo "$waited" | wc -l)" -ne 1 ]; then
			fail "std$stream: not one call that waits: $waited"
		fi
		fd=1
		[ "$stream" = out ] || fd=2
		echo "$waited" | grep -qF -- "= 1 ([{fd=$fd, revents=POLLOUT}])" ||
			fail "std$stream: $waited"
	done
}

case_room_wait_and_a_signal_that_does_not_end_it() {
	# SIGUSR1, ignored since the tool started, comes while the run waits
	# for room on a full standard output. Where its action can be told,
	# it never wakes the wait; where it cannot (rt_sigaction made to
	# fail), it wakes it once, and the run sleeps again without it rather
	# than wake at once for ever. Either way the run writes all once the
	# pipe drains. how:the calls that wait
	need_strace
	input 'Up Control NextWorkspace q\n'
	rm -f "$rcfile"
	env HOME="$home" "$bin" <"$tmp/in" >"$tmp/plain" 2>/dev/null
	room=$(grep -bo 'opened file' "$tmp/plain" | cut -d: -f1)
	[ -n "$room" ] || fail "no opened line in a plain run"
	# The calls to rt_sigaction of a run that never waits (a sanitizer's
	# own) come before those of the wait.
	rm -f "$rcfile"
	strace_tool "$tmp/trace" -e trace=rt_sigaction <"$tmp/in" >/dev/null 2>&1
	before=$(grep -c '^rt_sigaction(' "$tmp/trace")
	for row in told:1 untold:2; do
		how=${row%:*}
		set --
		[ "$how" = told ] ||
			set -- -e inject=rt_sigaction:error=EINVAL:when=$((before + 1))+
		rm -f "$rcfile" "$tmp/pipe"
		mkfifo "$tmp/pipe" || skip "mkfifo failed"
		exec 8<>"$tmp/pipe"
		head -c "$((65536 - room - 1))" /dev/zero >&8
		sh -c 'trap "" USR1; exec "$@"' sh env ASAN_OPTIONS=detect_leaks=0 \
			HOME="$home" strace -o "$tmp/trace" "$@" "$bin" \
			<"$tmp/in" >"$tmp/pipe" 2>"$tmp/err" &
		tracer=$!
		pid=$(tool_pid)
		wait_until "$how: the tool to wait for room" sleeps_in_poll "$pid"
		grep -q 'signalfd4(' "$tmp/trace" || fail "$how: no watch on the signals"
		kill -USR1 "$pid"
		if [ "$how" = untold ]; then
			wait_for "$tmp/trace" "revents=POLLIN}])"
			wait_until "$how: the tool to wait again" sleeps_in_poll "$pid"
		fi
		cat "$tmp/pipe" >"$tmp/drained" 8<&- &
		reader=$!
		exec 8<&-
		wait "$tracer"
		status=$?
		wait "$reader"
		[ "$status" -eq 0 ] || fail "$how: status $status: $(cat "$tmp/err")"
		expect_no_err
		tail -c "+$((65536 - room))" "$tmp/drained" | cmp -s "$tmp/plain" - ||
			fail "$how: not what a plain run says"
		waited=$(waiting_calls "$tmp/trace")
		[ "$(echo "$waited" | grep -c .)" -eq "${row#*:}" ] ||
			fail "$how: the calls that wait: $waited"
	done
}

cli_main "$cases" "$@"
