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
	stdout_full
	stdout_closed
	stdout_broken_pipe
	stdout_reader_left
	stderr_closed
	nonblocking_pipe_fills_up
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
	input 'Up Control NextWorkspace q\n'
	env HOME="$home" "$bin" <"$tmp/in" >/dev/null 2>"$tmp/err"
	status=$?
	expect_status 0
	expect_no_err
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

case_stderr_closed() {
	# Started with standard error closed, the tool must not keep the rc
	# file on descriptor 2, where a message meant for the user would go
	# into the file.
	need_strace
	printf 'OLD\n' >"$rcfile"
	input 'Up Control NextWorkspace q\n'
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
import fcntl, os, subprocess, sys, time
stream, command = sys.argv[1], sys.argv[2:]
r, w = os.pipe()
fcntl.fcntl(r, 1031, 4096)  # F_SETPIPE_SZ: one page
os.set_blocking(w, False)
other = open(os.environ["OTHER"], "wb")
out, err = (w, other) if stream == "out" else (other, w)
tool = subprocess.Popen(command, stdin=open(os.environ["IN"], "rb"),
                        stdout=out, stderr=err)
os.close(w)
def waits(pid):
    for p in [pid] + open("/proc/%d/task/%d/children" % (pid, pid)).read().split():
        if "pipe_write" in open("/proc/%s/wchan" % p).read():
            return True
    return False
for _ in range(2400):
    try:
        if tool.poll() is not None or waits(tool.pid):
            break
    except OSError:
        pass
    time.sleep(0.05)
else:
    tool.kill()
    sys.exit("the tool neither waited nor ended")
got = b""
while True:
    chunk = os.read(r, 65536)
    if not chunk:
        break
    got += chunk
open(os.environ["GOT"], "wb").write(got)
status = tool.wait()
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
			set -- strace -o "$tmp/trace" -P /proc/self/fd/1 -e inject=openat:error=EACCES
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

cli_main "$cases" "$@"
