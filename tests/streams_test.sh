#!/bin/sh
# shellcheck disable=SC2317 # the cases are called by name
# End-to-end cases of the built tool: the standard streams: the rc file as one of them, and output that fails.
# streams_test.sh BINARY GOLDEN_DIR CASE runs one; streams_test.sh --list names them.
# What a case checks, and when it is skipped: cli_common.sh.

cases="
	stdout_appends_to_rcfile
	stdout_truncates_rcfile
	stderr_appends_to_rcfile
	stdout_reaches_rcfile_through_link
	both_streams_are_rcfile
	devices_are_no_conflict
	stream_look_fails
	small_disk_same_inode_elsewhere_is_no_conflict
	stdout_full
	stdout_closed
	stdout_broken_pipe
	stdout_reader_left
	stdout_reader_leaves_meanwhile
	stderr_closed
	nonblocking_pipe_fills_up
	nonblocking_terminal_master
"

# shellcheck source=cli_common.sh
. "$(dirname "$0")/cli_common.sh"

stream_is_rcfile() {
	# zorves-setup > ~/.zorvesrc: refused before the banner, with nothing
	# on the stream that is the file. (With >, the shell has already
	# emptied it.)
	real=$rcfile
	if [ "$case" = stdout_reaches_rcfile_through_link ]; then
		real=$home/real
		ln -s real "$rcfile"
	fi
	printf 'OLD\n' >"$real"
	input "$two_in"
	told="zorves: my standard output goes to $rcfile, the very file I write; send it elsewhere."
	want='OLD\n'
	case $case in
	stdout_truncates_rcfile)
		env HOME="$home" "$bin" <"$tmp/in" >"$rcfile" 2>"$tmp/err"
		status=$?
		want=''
		;;
	stderr_appends_to_rcfile)
		env HOME="$home" "$bin" <"$tmp/in" >"$tmp/err" 2>>"$rcfile"
		status=$?
		told="zorves: my standard error goes to $rcfile, the very file I write; send it elsewhere."
		;;
	*)
		env HOME="$home" "$bin" <"$tmp/in" >>"$real" 2>"$tmp/err"
		status=$?
		;;
	esac
	expect_status 255
	expect_err_is "$told"
	printf '%b' "$want" | cmp -s - "$real" || fail "rc file: $(head -c 200 "$real")"
}

case_stream_look_fails() {
	# A look that cannot tell whether a stream is the file (the look at
	# the stream, or at the path, fails) is taken as "it may be": the run
	# is refused before the banner, and says so on the other stream,
	# which is not the file, with the reason. The file stays as it was.
	need_strace
	input "$two_in"
	looks=fstat,newfstatat,stat,statx
	libc_text EIO
	for row in "$tmp/out:output:err" "$rcfile:output:err" "$tmp/err:error:out"; do
		on=${row%%:*} stream=${row#*:} told=${stream#*:} stream=${stream%:*}
		printf 'OLD\n' >"$rcfile"
		: >"$tmp/out"
		: >"$tmp/err"
		env ASAN_OPTIONS=detect_leaks=0 HOME="$home" strace -o "$tmp/trace" -P "$on" \
			-e trace="$looks" -e "inject=$looks:error=EIO:when=1" \
			"$bin" <"$tmp/in" >>"$tmp/out" 2>>"$tmp/err"
		status=$?
		at="a look at ${on##*/} fails"
		grep -q 'INJECTED' "$tmp/trace" || fail "$at: the look never failed"
		[ "$status" -eq 255 ] || fail "$at: status $status"
		printf 'zorves: I can'"'"'t tell whether my standard %s goes to %s, the very file I write (%s), so I wrote nothing; send it elsewhere.\n' \
			"$stream" "$rcfile" "$libc" >"$tmp/want"
		cmp -s "$tmp/want" "$tmp/$told" || fail "$at: told: $(cat "$tmp/$told")"
		[ "$told" = out ] || [ ! -s "$tmp/out" ] || fail "$at: output: $(cat "$tmp/out")"
		expect_rcfile 'OLD\n'
	done
}

case_stdout_appends_to_rcfile() {
	stream_is_rcfile
}

case_stdout_truncates_rcfile() {
	stream_is_rcfile
}

case_stderr_appends_to_rcfile() {
	stream_is_rcfile
}

case_stdout_reaches_rcfile_through_link() {
	stream_is_rcfile
}

case_both_streams_are_rcfile() {
	# zorves-setup >> ~/.zorvesrc 2>&1: no message can go anywhere but
	# into the file, so none is written; the status tells.
	printf 'OLD\n' >"$rcfile"
	input "$two_in"
	env HOME="$home" "$bin" <"$tmp/in" >>"$rcfile" 2>&1
	status=$?
	expect_status 255
	expect_rcfile 'OLD\n'
}

case_devices_are_no_conflict() {
	# /dev/null as the rc file and as standard output is no conflict.
	ln -s /dev/null "$rcfile"
	input "$one_in"
	env HOME="$home" "$bin" <"$tmp/in" >/dev/null 2>"$tmp/err"
	status=$?
	expect_status 0
	expect_no_err
}

case_small_disk_same_inode_elsewhere_is_no_conflict() {
	# A stream that goes to a file on another file system, which has the
	# same inode number as the rc file, is not the rc file: a file is told
	# by its device and its inode together.
	mkdir "$tmp/other"
	mount -t tmpfs -o size=64k zorves-home "$home" || skip "cannot mount a tmpfs here"
	if ! mount -t tmpfs -o size=64k zorves-other "$tmp/other"; then
		umount "$home"
		skip "cannot mount a tmpfs here"
	fi
	trap 'umount "$home" "$tmp/other"; rm -rf "$tmp"' EXIT
	input "$one_in"
	for stream in out err; do
		rm -f "$rcfile" "$tmp/other/stream"
		printf 'OLD\n' >"$rcfile"
		: >"$tmp/other/stream"
		[ "$(stat -c %i "$rcfile")" = "$(stat -c %i "$tmp/other/stream")" ] ||
			skip "the two tmpfs gave their files different inode numbers"
		if [ "$stream" = out ]; then
			env HOME="$home" "$bin" <"$tmp/in" >"$tmp/other/stream" 2>"$tmp/err"
		else
			env HOME="$home" "$bin" <"$tmp/in" >"$tmp/out" 2>"$tmp/other/stream"
		fi
		status=$?
		[ "$status" -eq 0 ] || fail "std$stream: status $status: $(cat "$tmp/err" "$tmp/other/stream")"
		expect_rcfile "$up"
	done
	expect_no_err
	[ ! -s "$tmp/other/stream" ] || fail "stderr: $(cat "$tmp/other/stream")"
}

stdout_fails() {
	# Prompts that cannot be shown end the dialogue, reported, with the
	# file untouched.
	printf 'OLD\n' >"$rcfile"
	input "$two_in"
	case $case in
	stdout_full)
		libc_text ENOSPC
		env HOME="$home" "$bin" <"$tmp/in" >/dev/full 2>"$tmp/err"
		status=$?
		;;
	stdout_closed)
		libc_text EBADF
		env HOME="$home" "$bin" <"$tmp/in" 2>"$tmp/err" >&-
		status=$?
		;;
	stdout_broken_pipe)
		# A pipe with no reader, and SIGPIPE ignored, as a parent may set.
		libc_text EPIPE
		into_broken_pipe SIG_IGN
		;;
	esac
	expect_status 255
	expect_err_is "zorves: I couldn't write to my standard output ($libc); I wrote nothing, sorry."
	expect_rcfile 'OLD\n'
}

case_stdout_full() {
	stdout_fails
}

case_stdout_closed() {
	stdout_fails
}

case_stdout_broken_pipe() {
	stdout_fails
}

case_stdout_reader_left() {
	# An ordinary pipeline whose reader has gone (zorves-setup | head -1):
	# SIGPIPE, at its default, ends the tool with no message.
	printf 'OLD\n' >"$rcfile"
	input "$two_in"
	into_broken_pipe SIG_DFL
	expect_status 141
	expect_no_err
	expect_rcfile 'OLD\n'
}

case_stdout_reader_leaves_meanwhile() {
	# Standard output is a pipe whose reader leaves while the run goes on
	# (strace stops the tool after a call, the reader goes, and the tool
	# goes on): after the first read of the answers, with nothing to
	# record (the quit message is lost) or with a round (its next prompt
	# is); or once the rc file is open, before the line that says so.
	# With SIGPIPE ignored the run fails, says why, and the file is the
	# old one; at its default SIGPIPE ends the tool, with no message.
	need_strace
	env --ignore-signal=PIPE --default-signal=PIPE true 2>/dev/null ||
		skip "env(1) cannot set a signal's action"
	printf 'OLD\n' >"$rcfile"
	libc_text EPIPE
	for row in q:read:IGN entry:read:IGN entry:open:IGN entry:open:DFL; do
		IFS=: read -r answers at action <<-EOF
			$row
		EOF
		if [ "$answers" = q ]; then
			input 'q\n'
		else
			input "$one_in"
		fi
		if [ "$at" = read ]; then
			set -- -P "$tmp/in" -e inject=read,readv:signal=STOP:when=1
		else
			set -- -P "$rcfile" -e inject=open,openat:signal=STOP:when=1
		fi
		rm -f "$tmp/pipe" "$tmp/trace"
		mkfifo "$tmp/pipe" || skip "mkfifo failed"
		exec 8<>"$tmp/pipe"
		env "--$(echo "$action" | sed 's/IGN/ignore/; s/DFL/default/')-signal=PIPE" \
			ASAN_OPTIONS=detect_leaks=0 HOME="$home" strace -o "$tmp/trace" "$@" "$bin" \
			<"$tmp/in" >"$tmp/pipe" 2>"$tmp/err" 8<&- &
		tracer=$!
		wait_traced_stop "$tmp/trace"
		pid=$(tool_pid)
		exec 8<&-
		kill -CONT "$pid"
		wait "$tracer" 2>/dev/null
		status=$?
		if [ "$action" = DFL ]; then
			[ "$status" -eq 141 ] || fail "$row: status $status: $(cat "$tmp/err")"
			expect_no_err
		else
			[ "$status" -eq 255 ] || fail "$row: status $status: $(cat "$tmp/err")"
			if [ "$at" = read ]; then
				expect_err_is "zorves: I couldn't write to my standard output ($libc); I wrote nothing, sorry."
			else
				expect_err_is "zorves: I couldn't write to my standard output ($libc); I left $rcfile as it was, sorry."
			fi
		fi
		expect_rcfile 'OLD\n'
	done
}

case_stderr_closed() {
	# Started with standard error closed, the tool must not keep the rc
	# file on descriptor 2, where a message meant for the user would go
	# into the file.
	need_strace
	printf 'OLD\n' >"$rcfile"
	input "$one_in"
	strace_tool "$tmp/trace" -P "$rcfile" -e trace=write,pwrite64,writev,pwritev \
		<"$tmp/in" >"$tmp/out" 2>&-
	expect_status 0
	expect_rcfile "$up"
	grep -q '^p*writev*(' "$tmp/trace" || fail "no write to the rc file traced"
	! grep -q '^p*writev*[0-9]*([012],' "$tmp/trace" ||
		fail "the rc file was written through a standard descriptor: $(cat "$tmp/trace")"
}

# nonblocking_run STREAM COMMAND...: runs COMMAND (the tool, or strace
# running it) on $tmp/in with standard STREAM (out or err) a pipe of one
# page, non-blocking as another program may leave it, whose reader takes
# nothing until the pipe is full and the tool waits to write, or has
# ended; then all of it, into $tmp/got. The other stream goes to
# $tmp/other. $status is the command's.
nonblocking_run() {
	need_python
	"$ZORVES_PYTHON" -c '
import fcntl, os, subprocess, sys, waits
stream, command = sys.argv[1], sys.argv[2:]
r, w = os.pipe()
fcntl.fcntl(r, 1031, 4096)  # F_SETPIPE_SZ: one page
os.set_blocking(w, False)
other = open(os.environ["OTHER"], "wb")
out, err = (w, other) if stream == "out" else (other, w)
tool = subprocess.Popen(command, stdin=open(os.environ["IN"], "rb"),
                        stdout=out, stderr=err)
os.close(w)
def waits_to_write(pid):
    for p in [pid] + open("/proc/%d/task/%d/children" % (pid, pid)).read().split():
        if "pipe_write" in open("/proc/%s/wchan" % p).read():
            return True
    return False
def waited_or_ended():
    try:
        return tool.poll() is not None or waits_to_write(tool.pid)
    except OSError:
        return False
try:
    waits.until("the tool to wait to write or end", waited_or_ended)
    got = waits.read_to_end(r, "the tool'"'"'s output")
    status = waits.ended(tool, "the tool")
except waits.WaitFailed as e:
    tool.kill()
    sys.exit(str(e))
open(os.environ["GOT"], "wb").write(got)
sys.exit(128 - status if status < 0 else status)' "$@"
	status=$?
}

case_nonblocking_pipe_fills_up() {
	# Standard output or error is a non-blocking pipe (another program
	# set it so) that fills up: the tool waits for room, as it waits for
	# input, and every byte goes out as a plain run writes it. Where it
	# cannot have a stream that waits (refused: its second open of the
	# pipe fails), a write that meets the full pipe fails the run, and it
	# says so: never the exit status of a run that said all.
	# Twenty entries fill standard output; a hundred and fifty words
	# with a control character, each refused, standard error.
	for row in out: err:ctl out:refused; do
		stream=${row%%:*}
		how=${row#*:}
		if [ "$how" = ctl ]; then
			for _ in $(seq 1 150); do printf 'a\001b\n'; done >"$tmp/in"
			printf 'q\n' >>"$tmp/in"
		else
			big_input
		fi
		rm -f "$rcfile"
		env HOME="$home" "$bin" <"$tmp/in" >"$tmp/plain_out" 2>"$tmp/plain_err"
		plain=$?
		[ "$(wc -c <"$tmp/plain_$stream")" -gt 4096 ] ||
			fail "$row: a plain run's std$stream does not fill a page"
		rm -f "$rcfile"
		if [ "$how" = refused ]; then
			need_strace
			set -- strace -o "$tmp/trace" -P /proc/self/fd/1 -e inject=open,openat:error=EACCES
		else
			set --
		fi
		IN=$tmp/in OTHER=$tmp/other GOT=$tmp/got nonblocking_run "$stream" \
			env ASAN_OPTIONS=detect_leaks=0 HOME="$home" "$@" "$bin"
		if [ "$how" != refused ]; then
			[ "$status" -eq "$plain" ] || fail "$row: status $status, a plain run's $plain"
			cmp -s "$tmp/plain_$stream" "$tmp/got" ||
				fail "$row: std$stream differs from a plain run's: $(cmp "$tmp/plain_$stream" "$tmp/got")"
			continue
		fi
		grep -q 'INJECTED' "$tmp/trace" || fail "$row: the open was never refused"
		expect_status 255
		# (libc_text cannot give EAGAIN's text: a read that meets it waits.)
		tail -n 1 "$tmp/other" | grep -qx "zorves: I couldn't write to my standard output (.*); I wrote nothing, sorry." ||
			fail "$row: $(tail -n 2 "$tmp/other")"
		# What went out is the start of the transcript, nothing more.
		head -c "$(wc -c <"$tmp/got")" "$tmp/plain_out" | cmp -s - "$tmp/got" ||
			fail "$row: what went out is not the start of the transcript"
		expect_no_rcfile
	done
}

case_nonblocking_terminal_master() {
	# Standard output or error is the master side of a pseudo-terminal,
	# non-blocking (as a terminal emulator keeps its own): every byte
	# reaches the program that reads the other side, as a plain run's.
	# Opened again, such a master would be a new pair, and what the tool
	# wrote there would be lost, with a status that says all went well.
	# So also where the look that tells a master from the other side
	# (TIOCGPTN) fails: it cannot tell, and the stream is kept.
	need_python
	for row in out:plain err:plain out:EIO err:EIO; do
		stream=${row%%:*}
		look=${row#*:}
		# A word with a control character is refused on standard error.
		if [ "$stream" = out ]; then input "$two_in"; else input 'a\001b\nq\n'; fi
		rm -f "$rcfile"
		env HOME="$home" "$bin" <"$tmp/in" >"$tmp/plain_out" 2>"$tmp/plain_err"
		plain=$?
		[ -s "$tmp/plain_$stream" ] || fail "$row: a plain run writes nothing there"
		inject=
		if [ "$look" != plain ]; then
			need_strace
			# The look's place among the run's ioctl calls, from a run
			# that traces them; then the same run with that one failing.
			master_run "$stream" -e trace=ioctl
			at=$(grep '^ioctl(' "$tmp/trace" | grep -n 'TIOCGPTN' | head -n 1 | cut -d: -f1)
			[ -n "$at" ] || fail "$row: the run never looks whether the stream is a master"
			inject="-e inject=ioctl:error=$look:when=$at"
		fi
		if [ -n "$inject" ]; then
			# shellcheck disable=SC2086 # the option's words
			master_run "$stream" -e trace=ioctl $inject
		else
			master_run "$stream"
		fi
		status=$?
		if [ -n "$inject" ]; then
			grep -q '^ioctl(.*TIOCGPTN.*(INJECTED)' "$tmp/trace" || fail "$row: the look never failed"
		fi
		[ "$status" -eq "$plain" ] || fail "$row: status $status, a plain run's $plain"
		cmp -s "$tmp/plain_$stream" "$tmp/got" ||
			fail "$row: what reached the terminal differs from a plain run's std$stream: $(cmp "$tmp/plain_$stream" "$tmp/got")"
	done
}

# master_run STREAM [STRACE-ARGS...]: a run on $tmp/in, under strace with
# STRACE-ARGS where there are any (its trace in $tmp/trace), whose standard STREAM (out or err) is the master
# side of a pseudo-terminal, non-blocking, the other stream $tmp/other;
# what reached the other side goes to $tmp/got. Its status is the tool's.
master_run() {
	m_stream=$1
	shift
	rm -f "$rcfile"
	if [ "$#" -eq 0 ]; then
		set -- env HOME="$home" "$bin"
	else
		set -- env ASAN_OPTIONS=detect_leaks=0 HOME="$home" strace -o "$tmp/trace" "$@" "$bin"
	fi
	IN=$tmp/in OTHER=$tmp/other GOT=$tmp/got "$ZORVES_PYTHON" -c '
import os, pty, subprocess, sys, tty, waits
stream, command = sys.argv[1], sys.argv[2:]
master, slave = pty.openpty()
tty.setraw(slave)  # the bytes as written, with no echo
os.set_blocking(master, False)
other = open(os.environ["OTHER"], "wb")
out, err = (master, other) if stream == "out" else (other, master)
tool = subprocess.Popen(command, stdin=open(os.environ["IN"], "rb"),
                        stdout=out, stderr=err)
try:
    status = waits.ended(tool, "the tool")
except waits.WaitFailed as e:
    tool.kill()
    sys.exit(str(e))
# All that was written waits on the other side; no more comes.
os.set_blocking(slave, False)
got = b""
while True:
    try:
        chunk = os.read(slave, 65536)
    except BlockingIOError:
        break
    if not chunk:
        break
    got += chunk
open(os.environ["GOT"], "wb").write(got)
sys.exit(128 - status if status < 0 else status)' "$m_stream" "$@"
}

cli_main "$cases" "$@"
