#!/bin/sh
# End-to-end tests of the built tool: cli_test.sh BINARY GOLDEN_DIR CASE.
# Each case runs the binary as a user would, with input from a file, and
# checks the exact standard output (against a golden transcript where one
# fits), standard error, the exit status and the bytes of ~/.zorvesrc.
# The transcripts name the rcfile as @HOME@/.zorvesrc.

set -u
bin=$1
golden=$2
case=$3

tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
home=$tmp/home
mkdir "$home" || exit 1
rcfile=$home/.zorvesrc

fail() {
	echo "FAIL: $case: $*" >&2
	exit 1
}

# tool ENV-ARGS... : runs the binary through env(1) on $tmp/in.
tool() {
	env "$@" "$bin" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	status=$?
}

input() {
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

# expect_rcfile FORMAT [ARGS]: the rc file holds exactly what printf makes.
expect_rcfile() {
	printf "$@" >"$tmp/want"
	cmp -s "$tmp/want" "$rcfile" || fail "rc file: $(cat "$rcfile" 2>&1 | head -5)"
}

# skip WHY: the case cannot run on this machine. CI has all it needs, so
# there a skip is a failure.
skip() {
	[ -z "${CI:-}" ] || fail "$1"
	echo "SKIP: $case: $1"
	exit 77
}

# traced FILE INJECTION ENV-ARGS...: like tool, with strace making a
# system call on FILE fail, e.g. traced "$tmp/in" read:error=EIO:when=2+
traced() {
	file=$1
	inject=$2
	shift 2
	strace -o /dev/null true 2>/dev/null || skip "strace cannot run here"
	# LeakSanitizer cannot run under ptrace; the sanitized build would
	# fail every traced run for that alone.
	env ASAN_OPTIONS=detect_leaks=0 "$@" strace -o /dev/null -P "$file" -e inject="$inject" "$bin" \
		<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	status=$?
}

# expect_err_is TEXT: stderr is exactly the line TEXT.
expect_err_is() {
	printf '%s\n' "$1" >"$tmp/want"
	cmp -s "$tmp/want" "$tmp/err" || fail "stderr: $(cat "$tmp/err")"
}

# small_disk: a tmpfs of two pages at $home, torn down on exit.
small_disk() {
	[ "$(id -u)" -eq 0 ] || skip "a small tmpfs needs root"
	mount -t tmpfs -o size=8k,mode=0755 zorves-test "$home" ||
		skip "cannot mount a tmpfs here"
	trap 'umount "$home"; rm -rf "$tmp"' EXIT
}

# fill_disk: takes every free block of the small disk.
fill_disk() {
	dd if=/dev/zero of="$home/filler" bs=1k 2>/dev/null
	[ "$(df -k "$home" | awk 'NR == 2 { print $4 }')" -eq 0 ] || fail "disk not full"
}

expect_no_rcfile() {
	[ ! -e "$rcfile" ] && [ ! -L "$rcfile" ] || fail "rc file was made"
}

up='KeyToGrab(Up), WithModifier(Control), WithAction(NextWorkspace)\n'
read_failed="zorves: I couldn't read your answer (Input/output error); I wrote nothing, sorry."

# Twenty entries of three 79-character words: 5,580 bytes, more than the
# one page that a small old file holds on a tmpfs.
big_input() {
	w=$(printf '%79s' | tr ' ' w)
	for _ in $(seq 1 20); do
		printf '%s %s %s\n' "$w" "$w" "$w"
	done >"$tmp/in"
}

case $case in
quit_at_once)
	printf 'old line 1\nold line 2\n' >"$rcfile"
	input 'q\n'
	tool HOME="$home"
	expect_status 1
	expect_out quit_at_once
	expect_no_err
	expect_rcfile 'old line 1\nold line 2\n'
	;;
arguments_ignored)
	input 'q\n'
	env HOME="$home" "$bin" --help -v zorves <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	status=$?
	expect_status 1
	expect_out quit_at_once
	expect_no_err
	;;
one_entry)
	seq 1 500 >"$rcfile"
	input 'Up\nControl\nNextWorkspace\nq\n'
	tool HOME="$home"
	expect_status 0
	expect_out one_entry
	expect_no_err
	expect_rcfile "$up"
	;;
twenty_entries)
	: >"$tmp/in"
	: >"$tmp/want20"
	for i in $(seq 1 21); do
		printf 'F%s Mod%s Workspace%s\n' "$i" "$i" "$i" >>"$tmp/in"
		[ "$i" -le 20 ] && printf 'KeyToGrab(F%s), WithModifier(Mod%s), WithAction(Workspace%s)\n' \
			"$i" "$i" "$i" >>"$tmp/want20"
	done
	tool HOME="$home"
	expect_status 0
	expect_out twenty_entries
	expect_no_err
	cmp -s "$tmp/want20" "$rcfile" || fail "rc file is not the 20 lines"
	;;
percent_signs)
	input '100%% %%%%s %%n%%s\nq\n'
	tool HOME="$home"
	expect_status 0
	expect_rcfile 'KeyToGrab(100%%), WithModifier(%%%%s), WithAction(%%n%%s)\n'
	;;
home_unset)
	input 'Up Control NextWorkspace q\n'
	tool -u HOME
	expect_status 255
	expect_no_out
	expect_err 'HOME is unset or empty'
	;;
home_empty)
	input 'Up Control NextWorkspace q\n'
	tool HOME=
	expect_status 255
	expect_no_out
	expect_err 'HOME is unset or empty'
	;;
home_119 | home_120)
	# A home directory whose name is exactly 119 (or 120) characters long.
	want=${case#home_}
	pad=$((want - ${#tmp} - 1))
	[ "$pad" -gt 0 ] || fail "TMPDIR too long for this case"
	long=$tmp/$(printf "%${pad}s" | tr ' ' h)
	[ "${#long}" -eq "$want" ] || fail "made a home of ${#long}"
	mkdir "$long" || fail "mkdir"
	rcfile=$long/.zorvesrc
	input 'Up Control NextWorkspace q\n'
	tool HOME="$long"
	if [ "$want" -eq 119 ]; then
		expect_status 0
		expect_no_err
		expect_out one_entry "$long"
		expect_rcfile "$up"
	else
		expect_status 255
		expect_no_out
		expect_err 'too long'
		expect_no_rcfile
	fi
	;;
home_trailing_slash)
	input 'Up Control NextWorkspace q\n'
	tool HOME="$home/"
	expect_status 0
	expect_out one_entry "$home/"
	expect_rcfile "$up"
	;;
missing_directory)
	input 'Up Control NextWorkspace q\n'
	tool HOME="$home/gone"
	expect_status 255
	# Nothing follows the quit message on stdout.
	sed "s|@HOME@|$home/gone|g; \$d" "$golden/one_entry.out" >"$tmp/want"
	cmp -s "$tmp/want" "$tmp/out" || fail "stdout: $(tail -2 "$tmp/out")"
	expect_err "Can't open menufile ($home/gone/.zorvesrc) for writing. Can't really do a whole lot here, gorbley."
	[ ! -e "$home/gone" ] || fail "directory was made"
	;;
missing_directory_nothing_recorded)
	input 'q\n'
	tool HOME="$home/gone"
	expect_status 1
	expect_out quit_at_once "$home/gone"
	expect_no_err
	;;
directory_at_path)
	mkdir "$rcfile"
	input 'Up Control NextWorkspace q\n'
	tool HOME="$home"
	expect_status 255
	expect_err "Can't open menufile ($rcfile) for writing."
	;;
full_disk)
	ln -s /dev/full "$rcfile"
	input 'Up Control NextWorkspace q\n'
	tool HOME="$home"
	expect_status 255
	# The open worked, so the success message stands; the failure follows.
	expect_out one_entry
	expect_err "$rcfile"
	;;
end_of_input_at_first_prompt)
	: >"$tmp/in"
	tool HOME="$home"
	expect_status 1
	sed '$d' "$golden/quit_at_once.out" >"$tmp/want"
	printf '   Enter Key to Grab (Up,Down,R,L,etc.), or '"'"'Q'"'"' to quit.  : \n' >>"$tmp/want"
	printf "Okay, thanks for playing. g'bye.\n" >>"$tmp/want"
	cmp -s "$tmp/want" "$tmp/out" || fail "stdout: $(tail -3 "$tmp/out")"
	expect_no_err
	expect_no_rcfile
	;;
end_of_input_mid_round)
	input 'Up Control NextWorkspace\nDown Mod1'
	tool HOME="$home"
	expect_status 0
	tail -n 3 "$tmp/out" >"$tmp/tail"
	printf "\tHorizontalDecrement, VerticalDecrement)           : \nOkay, thanks for playing. g'bye.\nopened file ->%s<- for writing successfully.\n" \
		"$rcfile" >"$tmp/want"
	cmp -s "$tmp/want" "$tmp/tail" || fail "stdout ends: $(cat "$tmp/tail")"
	expect_no_err
	expect_rcfile "$up"
	;;
long_answers)
	# 80 characters at each prompt: refused, asked again, never recorded.
	w=$(printf '%80s' | tr ' ' w)
	input '%s Up %s Control %s NextWorkspace q\n' "$w" "$w" "$w"
	tool HOME="$home"
	expect_status 0
	[ "$(wc -l <"$tmp/err")" -eq 3 ] || fail "wanted 3 complaints: $(cat "$tmp/err")"
	[ "$(grep -c '^zorves: .*79' "$tmp/err")" -eq 3 ] || fail "complaints: $(cat "$tmp/err")"
	! grep -q www "$tmp/err" || fail "the word was echoed"
	[ "$(grep -o 'Enter Key to Grab' "$tmp/out" | wc -l)" -eq 3 ] || fail "key prompt not repeated"
	expect_rcfile "$up"
	;;
read_error_mid_word)
	# The input's one read ends inside "Prev"; the next read fails. The
	# cut word must not be taken for an answer, nor anything written.
	printf 'OLD\n' >"$rcfile"
	input 'Up Control NextWorkspace\nDown Control Prev'
	traced "$tmp/in" 'read:error=EIO:when=2+' HOME="$home"
	expect_status 255
	expect_err_is "$read_failed"
	expect_rcfile 'OLD\n'
	;;
read_error_at_first_prompt)
	input 'Up Control NextWorkspace q\n'
	traced "$tmp/in" 'read:error=EIO' HOME="$home"
	expect_status 255
	expect_err_is "$read_failed"
	expect_no_rcfile
	;;
interrupted_read)
	# An interrupted read is asked again, and the run ends as it would have.
	input 'Up Control NextWorkspace q\n'
	traced "$tmp/in" 'read:error=EINTR:when=1' HOME="$home"
	expect_status 0
	expect_out one_entry
	expect_no_err
	expect_rcfile "$up"
	;;
would_block)
	# A non-blocking standard input whose writer pauses inside a word:
	# the tool waits for the rest of the word.
	printf 'OLD\n' >"$rcfile"
	(printf 'Up Control Next'; sleep 0.3; printf 'Workspace\nq\n') |
		HOME="$home" /usr/bin/python3 -c '
import os, sys
os.set_blocking(0, False)
os.execv(sys.argv[1], sys.argv[1:])' "$bin" >"$tmp/out" 2>"$tmp/err"
	status=$?
	expect_status 0
	expect_out one_entry
	expect_no_err
	expect_rcfile "$up"
	;;
control_bytes)
	# An arrow key's escape sequence and a stray DEL are refused, with
	# nothing of them echoed; the next words answer the same prompts.
	input '\033[A Up Con\177trol Control NextWorkspace q\n'
	tool HOME="$home"
	expect_status 0
	[ "$(grep -c "^zorves: that word holds a control character; type the key's name, such as Up.\$" "$tmp/err")" -eq 2 ] ||
		fail "stderr: $(cat -A "$tmp/err")"
	[ "$(wc -l <"$tmp/err")" -eq 2 ] || fail "stderr: $(cat -A "$tmp/err")"
	expect_rcfile "$up"
	;;
fifo_at_path)
	mkfifo "$rcfile"
	input 'Up Control NextWorkspace q\n'
	env HOME="$home" timeout 10 "$bin" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	status=$?
	expect_status 255
	expect_err_is "zorves: Can't open menufile ($rcfile) for writing. Can't really do a whole lot here, gorbley."
	[ -p "$rcfile" ] || fail "the FIFO is gone"
	;;
small_disk_keeps_old_file)
	small_disk
	printf 'OLD\n' >"$rcfile"
	chmod 0604 "$rcfile"
	fill_disk
	big_input
	tool HOME="$home"
	expect_status 255
	expect_err_is "zorves: I couldn't write $rcfile (No space left on device); I left it as it was, sorry."
	expect_rcfile 'OLD\n'
	[ "$(stat -c %a "$rcfile")" = 604 ] || fail "mode changed"
	;;
small_disk_new_file)
	# A file the tool made but could not fill is removed again.
	small_disk
	fill_disk
	big_input
	tool HOME="$home"
	expect_status 255
	expect_err_is "zorves: I couldn't write $rcfile (No space left on device); I left it as it was, sorry."
	expect_no_rcfile
	;;
small_disk_room_enough)
	# Rewriting in place needs no more room than the old file had.
	small_disk
	seq 1 1000 >"$rcfile"
	fill_disk
	input 'Up Control NextWorkspace q\n'
	tool HOME="$home"
	expect_status 0
	expect_out one_entry
	expect_no_err
	expect_rcfile "$up"
	;;
no_reservation)
	# A file system that cannot reserve room is written in place as
	# before, and the longer old file is still cut to the new lines.
	seq 1 1000 >"$rcfile"
	input 'Up Control NextWorkspace q\n'
	traced "$rcfile" 'fallocate:error=EOPNOTSUPP' HOME="$home"
	expect_status 0
	expect_out one_entry
	expect_no_err
	expect_rcfile "$up"
	;;
sync_fails)
	seq 1 1000 >"$rcfile"
	input 'Up Control NextWorkspace q\n'
	traced "$rcfile" 'fsync:error=EIO' HOME="$home"
	expect_status 255
	expect_out one_entry
	expect_err_is "zorves: I couldn't write all of $rcfile (Input/output error); it may be damaged now, sorry."
	;;
sync_fails_new_file)
	input 'Up Control NextWorkspace q\n'
	traced "$rcfile" 'fsync:error=EIO' HOME="$home"
	expect_status 255
	expect_err_is "zorves: I couldn't write $rcfile (Input/output error); I left it as it was, sorry."
	expect_no_rcfile
	;;
*)
	fail "no such case"
	;;
esac
exit 0
