#!/bin/sh
# End-to-end tests of the built tool: cli_test.sh BINARY GOLDEN_DIR CASE.
# Each case runs the binary as a user would, with input from a file, and
# checks the exact standard output (against a golden transcript where one
# fits), standard error, the exit status and the bytes of ~/.zorvesrc.
# The transcripts name the rcfile as @HOME@/.zorvesrc.
#
# A case that needs what this machine lacks (strace, python3, root for a
# small file system) is skipped with status 77; with ZORVES_TEST_STRICT=1,
# as CI sets it, a skip is a failure instead. Cases that mount do it in a
# mount namespace of their own, so that nothing stays mounted on the host
# even if the case is killed. python3, where found, is $ZORVES_PYTHON.

set -u
bin=$1
golden=$2
case=$3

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

# The cases that mount a file system run again inside unshare -m: the
# mounts die with the namespace, whatever becomes of the case.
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
esac

tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
home=$tmp/home
mkdir "$home" || exit 1
rcfile=$home/.zorvesrc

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
	mount -t tmpfs -o size=8k,mode=0755 zorves-test "$home" ||
		skip "cannot mount a tmpfs here"
	trap 'umount "$home"; rm -rf "$tmp"' EXIT
}

# ext2_disk: an ext2 file system of 2 MiB in 1 KiB blocks at $home, on a
# loop device: a file system that cannot reserve room (no fallocate).
ext2_disk() {
	command -v mkfs.ext2 >/dev/null || skip "mkfs.ext2 (e2fsprogs) is missing"
	truncate -s 2M "$tmp/ext2.img" &&
		mkfs.ext2 -q -F -m 0 -b 1024 "$tmp/ext2.img" || fail "mkfs.ext2"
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

# expect_one_entry: the run wrote the one entry Up Control NextWorkspace,
# and said so as the transcript does.
expect_one_entry() {
	expect_status 0
	expect_out one_entry
	expect_no_err
	expect_rcfile "$up"
}

# Two entries: the input, and the lines they make.
two_in='Up Control NextWorkspace Down Mod1 PrevWorkspace q\n'
two="${up}KeyToGrab(Down), WithModifier(Mod1), WithAction(PrevWorkspace)\n"

# wait_for FILE TEXT: waits up to ten seconds until FILE holds TEXT.
wait_for() {
	for _ in $(seq 1 100); do
		grep -qF -- "$2" "$1" 2>/dev/null && return
		sleep 0.1
	done
	fail "no '$2' in $1: $(tail -c 200 "$1")"
}

need_strace() {
	strace -o /dev/null true 2>/dev/null || skip "strace cannot run here"
}

need_python() {
	[ -n "${ZORVES_PYTHON:-}" ] || skip "python3 is missing"
}

# delayed_write INPUT OUT ERR: starts the tool in the background on INPUT,
# the first write to the rc file held open for 1.5 s by strace after it
# has put its bytes in; returns once the file shows the first new line.
# $tracer is strace's pid.
delayed_write() {
	need_strace
	env ASAN_OPTIONS=detect_leaks=0 HOME="$home" strace -o /dev/null \
		-P "$rcfile" -e inject=write,writev:delay_exit=1500000:when=1 "$bin" \
		<"$1" >"$2" 2>"$3" &
	tracer=$!
	wait_for "$rcfile" "KeyToGrab("
}

# held_write INPUT OUT ERR STRACE-ARGS...: starts the tool in the
# background on INPUT under strace with STRACE-ARGS (which hold a call of
# the write phase open); $tracer is strace's pid, $pid the tool's once
# it has started.
held_write() {
	need_strace
	held_in=$1
	held_out=$2
	held_err=$3
	shift 3
	env ASAN_OPTIONS=detect_leaks=0 HOME="$home" strace -o /dev/null \
		-P "$rcfile" "$@" "$bin" <"$held_in" >"$held_out" 2>"$held_err" &
	tracer=$!
	wait_for "$held_out" "opened file ->"
	pid=$(cat "/proc/$tracer/task/$tracer/children")
}

# stopped_child TRACER: waits up to ten seconds until the process that
# strace TRACER runs is stopped; $pid is that process.
stopped_child() {
	for _ in $(seq 1 200); do
		pid=$(cat "/proc/$1/task/$1/children" 2>/dev/null)
		pid=${pid% }
		[ -n "$pid" ] && grep -q '^[0-9]* (.*) [tT]' "/proc/$pid/stat" 2>/dev/null &&
			return
		sleep 0.05
	done
	fail "the traced tool did not stop"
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

# Old lines that no piece of a new line, nor a piece of them, can pass
# for: a file cut in the middle of a line shows.
old_lines() {
	for i in $(seq 1 "$1"); do
		printf 'old line %03d %s\n' "$i" "$(printf '%40s' | tr ' ' o)"
	done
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
	expect_one_entry
	;;
twenty_entries | twenty_entries_and_q | more_than_twenty_entries)
	# The table takes 20 entries and the dialogue ends at once. Rounds
	# given beyond them are left unread, and the user is told.
	rounds=20
	[ "$case" = more_than_twenty_entries ] && rounds=25
	: >"$tmp/in"
	: >"$tmp/want20"
	for i in $(seq 1 "$rounds"); do
		printf 'F%s Mod%s Workspace%s\n' "$i" "$i" "$i" >>"$tmp/in"
		[ "$i" -le 20 ] && printf 'KeyToGrab(F%s), WithModifier(Mod%s), WithAction(Workspace%s)\n' \
			"$i" "$i" "$i" >>"$tmp/want20"
	done
	[ "$case" = twenty_entries_and_q ] && printf 'q\n' >>"$tmp/in"
	tool HOME="$home"
	expect_status 0
	expect_out twenty_entries
	if [ "$case" = more_than_twenty_entries ]; then
		expect_err_is "zorves: I take 20 entries at most; I left the rest of your input unread."
	else
		expect_no_err
	fi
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
		expect_err_is "zorves: your home path is too long for me; I can take 119 bytes at most."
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
	# Warned before the banner; refused at the end, as ever.
	printf '%s\n' \
		"zorves: I can't write $home/gone/.zorvesrc now (No such file or directory), so your answers would be lost; quit with q and fix that first." \
		"zorves: Can't open menufile ($home/gone/.zorvesrc) for writing. Can't really do a whole lot here, gorbley." |
		cmp -s - "$tmp/err" || fail "stderr: $(cat "$tmp/err")"
	[ ! -e "$home/gone" ] || fail "directory was made"
	;;
missing_directory_nothing_recorded)
	input 'q\n'
	tool HOME="$home/gone"
	expect_status 1
	expect_out quit_at_once "$home/gone"
	expect_err_is "zorves: I can't write $home/gone/.zorvesrc now (No such file or directory), so your answers would be lost; quit with q and fix that first."
	;;
directory_at_path)
	mkdir "$rcfile"
	input 'Up Control NextWorkspace q\n'
	tool HOME="$home"
	expect_status 255
	[ "$(grep -c '^zorves: ' "$tmp/err")" -eq 2 ] || fail "stderr: $(cat "$tmp/err")"
	grep -qxF "zorves: I can't write $rcfile now (Is a directory), so your answers would be lost; quit with q and fix that first." "$tmp/err" ||
		fail "no warning: $(cat "$tmp/err")"
	grep -qF "Can't open menufile ($rcfile) for writing." "$tmp/err" || fail "stderr: $(cat "$tmp/err")"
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
	expect_one_entry
	;;
would_block)
	# A non-blocking standard input whose writer pauses inside a word:
	# the tool waits for the rest of the word.
	printf 'OLD\n' >"$rcfile"
	need_python
	(printf 'Up Control Next'; sleep 0.3; printf 'Workspace\nq\n') |
		HOME="$home" "$ZORVES_PYTHON" -c '
import os, sys
os.set_blocking(0, False)
os.execv(sys.argv[1], sys.argv[1:])' "$bin" >"$tmp/out" 2>"$tmp/err"
	status=$?
	expect_one_entry
	;;
control_bytes)
	# An arrow key's escape sequence and a stray DEL are refused, with
	# nothing of them echoed; the next words answer the same prompts.
	# Each prompt says what to type instead.
	input '\033[A Up Con\177trol Control Next\033[BWorkspace NextWorkspace q\n'
	tool HOME="$home"
	expect_status 0
	printf '%s\n' \
		"zorves: that word holds a control character; type the key's name, such as Up." \
		"zorves: that word holds a control character; type the modifier's name, such as Control." \
		"zorves: that word holds a control character; type the action's name, such as Raise." |
		cmp -s - "$tmp/err" || fail "stderr: $(cat -A "$tmp/err")"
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
	expect_one_entry
	;;
no_reservation_eopnotsupp | no_reservation_enosys)
	# A file system (or kernel) that cannot reserve room is written in
	# place, and the longer old file is still cut to the new lines.
	seq 1 1000 >"$rcfile"
	input 'Up Control NextWorkspace q\n'
	traced "$rcfile" "fallocate:error=$(echo "${case#no_reservation_}" | tr a-z A-Z)" HOME="$home"
	expect_one_entry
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
read_error_is_a_directory)
	# Another reason than EIO, to show that the message gives the real one.
	input 'Up Control NextWorkspace q\n'
	env HOME="$home" "$bin" <"$home" >"$tmp/out" 2>"$tmp/err"
	status=$?
	expect_status 255
	expect_err_is "zorves: I couldn't read your answer (Is a directory); I wrote nothing, sorry."
	expect_no_rcfile
	;;
failed_poll)
	# The first read ends inside "Raise"; the next would block, and the
	# wait for more fails. The cut word must not be taken for an answer.
	need_strace
	printf 'OLD\n' >"$rcfile"
	mkfifo "$tmp/fifo"
	(printf 'Up Control Rai'; sleep 1; printf 'se q\n') >"$tmp/fifo" 2>/dev/null &
	env ASAN_OPTIONS=detect_leaks=0 HOME="$home" strace -o /dev/null -P "$tmp/fifo" \
		-e inject=read:error=EAGAIN:when=2 -e inject=poll:error=ENOMEM "$bin" \
		<"$tmp/fifo" >"$tmp/out" 2>"$tmp/err"
	status=$?
	wait
	expect_status 255
	expect_err_is "zorves: I couldn't read your answer (Cannot allocate memory); I wrote nothing, sorry."
	expect_rcfile 'OLD\n'
	;;
dangling_link)
	# A link to a file that does not exist yet, as a dotfile manager
	# leaves it: the file it names is made, and the link stays.
	mkdir "$home/dots"
	ln -s dots/zorvesrc "$rcfile"
	input 'Up Control NextWorkspace q\n'
	tool HOME="$home"
	expect_one_entry
	[ -L "$rcfile" ] && [ -f "$home/dots/zorvesrc" ] || fail "the link was not followed"
	;;
small_disk_dangling_link)
	# What the run made through the link, and could not fill, is removed
	# again; the link is not.
	small_disk
	mkdir "$home/dots"
	ln -s dots/zorvesrc "$rcfile"
	fill_disk
	big_input
	tool HOME="$home"
	expect_status 255
	expect_err_is "zorves: I couldn't write $rcfile (No space left on device); I left it as it was, sorry."
	[ -L "$rcfile" ] || fail "the link is gone"
	[ ! -e "$home/dots/zorvesrc" ] || fail "the link's target was left behind"
	;;
ext2_full_disk | ext2_nearly_full_disk)
	# No reservation on ext2: the part of the new text beyond the old end
	# goes in first, and where it cannot, the file is cut back to its old
	# length. The old file stays, and so does the free space.
	ext2_disk
	for i in $(seq 1 10); do
		printf 'old line %02d %s\n' "$i" "$(printf '%86s' | tr ' ' o)"
	done >"$rcfile"
	cp "$rcfile" "$tmp/old"
	# Three blocks of the nine the new text needs beyond the old end.
	[ "$case" = ext2_full_disk ] ||
		dd if=/dev/zero of="$home/spare" bs=1k count=3 2>/dev/null
	fill_disk
	rm -f "$home/spare"
	before=$(free_blocks)
	big_input
	tool HOME="$home"
	expect_status 255
	expect_err_is "zorves: I couldn't write $rcfile (No space left on device); I left it as it was, sorry."
	cmp -s "$tmp/old" "$rcfile" || fail "old file changed: $(head -c 300 "$rcfile")"
	[ "$(free_blocks)" -eq "$before" ] || fail "$before blocks free before, $(free_blocks) after"
	;;
ext2_sparse_old_file)
	# An old file with a hole: overwriting it needs room, and the disk is
	# full, so the write stops part-way. The file is cut after the last
	# whole new line, and the message says how many it holds.
	ext2_disk
	head -c 4096 /dev/zero | tr '\0' o >"$rcfile"
	dd if=/dev/zero of="$rcfile" bs=4096 seek=2 count=1 conv=notrunc 2>/dev/null
	fill_disk
	big_input
	tool HOME="$home"
	expect_status 255
	expect_err_is "zorves: I couldn't write all of $rcfile (No space left on device); it holds the first 14 of your 20 entries now, sorry."
	w=$(printf '%79s' | tr ' ' w)
	for _ in $(seq 1 14); do
		printf 'KeyToGrab(%s), WithModifier(%s), WithAction(%s)\n' "$w" "$w" "$w"
	done >"$tmp/want14"
	cmp -s "$tmp/want14" "$rcfile" || fail "rc file: $(tail -c 100 "$rcfile" | od -c | tail -3)"
	;;
signal_during_write)
	# A hang-up while the lines go in is held until the file is whole.
	seq 1 100 >"$rcfile"
	input "$two_in"
	delayed_write "$tmp/in" "$tmp/out" "$tmp/err"
	kill -HUP "$(cat "/proc/$tracer/task/$tracer/children")"
	wait "$tracer"
	status=$?
	# strace dies of the signal that ended the tool: 128 + SIGHUP.
	expect_status 129
	expect_no_err
	expect_rcfile "$two"
	;;
signal_while_waiting_for_lock)
	# A signal before the first byte changes ends the run at once, with
	# the old file. (SIGTERM: a background job ignores SIGINT.)
	printf 'OLD\n' >"$rcfile"
	input "$two_in"
	exec 9<"$rcfile"
	flock -x 9 || skip "flock(1) is missing"
	env HOME="$home" "$bin" <"$tmp/in" >"$tmp/out" 2>"$tmp/err" &
	pid=$!
	wait_for "$tmp/out" "opened file ->"
	kill -TERM "$pid"
	wait "$pid"
	status=$?
	exec 9<&-
	expect_status 143
	expect_no_err
	expect_rcfile 'OLD\n'
	;;
lock_held_elsewhere)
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
	;;
two_runs_at_once)
	# The second run waits for the first, held in its write, and then
	# writes its own whole set.
	seq 1 100 >"$rcfile"
	input 'Up Control NextWorkspace q\n'
	delayed_write "$tmp/in" "$tmp/out1" "$tmp/err1"
	printf 'Down Mod1 PrevWorkspace q\n' >"$tmp/in"
	tool HOME="$home"
	wait "$tracer"
	first=$?
	[ "$first" -eq 0 ] || fail "first run: status $first: $(cat "$tmp/err1")"
	[ ! -s "$tmp/err1" ] || fail "first run: $(cat "$tmp/err1")"
	expect_status 0
	expect_no_err
	expect_rcfile 'KeyToGrab(Down), WithModifier(Mod1), WithAction(PrevWorkspace)\n'
	;;
stdout_appends_to_rcfile | stdout_truncates_rcfile | stderr_appends_to_rcfile | stdout_reaches_rcfile_through_link)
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
	printf "$want" | cmp -s - "$real" || fail "rc file: $(head -c 200 "$real")"
	;;
devices_are_no_conflict)
	# /dev/null as the rc file and as standard output is no conflict.
	ln -s /dev/null "$rcfile"
	input 'Up Control NextWorkspace q\n'
	env HOME="$home" "$bin" <"$tmp/in" >/dev/null 2>"$tmp/err"
	status=$?
	expect_status 0
	expect_no_err
	;;
stdout_full | stdout_closed | stdout_broken_pipe)
	# Prompts that cannot be shown end the dialogue, reported, with the
	# file untouched.
	printf 'OLD\n' >"$rcfile"
	input "$two_in"
	case $case in
	stdout_full)
		reason="No space left on device"
		env HOME="$home" "$bin" <"$tmp/in" >/dev/full 2>"$tmp/err"
		status=$?
		;;
	stdout_closed)
		reason="Bad file descriptor"
		env HOME="$home" "$bin" <"$tmp/in" 2>"$tmp/err" >&-
		status=$?
		;;
	stdout_broken_pipe)
		# A pipe with no reader, and SIGPIPE ignored, as a parent may set.
		reason="Broken pipe"
		into_broken_pipe SIG_IGN
		;;
	esac
	expect_status 255
	expect_err_is "zorves: I couldn't write to my standard output ($reason); I wrote nothing, sorry."
	expect_rcfile 'OLD\n'
	;;
stdout_reader_left)
	# An ordinary pipeline whose reader has gone (zorves-setup | head -1):
	# SIGPIPE, at its default, ends the tool with no message.
	printf 'OLD\n' >"$rcfile"
	input "$two_in"
	into_broken_pipe SIG_DFL
	expect_status 141
	expect_no_err
	expect_rcfile 'OLD\n'
	;;
both_streams_are_rcfile)
	# zorves-setup >> ~/.zorvesrc 2>&1: no message can go anywhere but
	# into the file, so none is written; the status tells.
	printf 'OLD\n' >"$rcfile"
	input "$two_in"
	env HOME="$home" "$bin" <"$tmp/in" >>"$rcfile" 2>&1
	status=$?
	expect_status 255
	expect_rcfile 'OLD\n'
	;;
last_word_ended_by_end_of_input)
	# A piped file whose last line has no newline: its last word is an
	# answer, and completes the round.
	input 'Up Control NextWorkspace'
	tool HOME="$home"
	expect_status 0
	expect_no_err
	expect_rcfile "$up"
	;;
stderr_closed)
	# Started with standard error closed, the tool must not keep the rc
	# file on descriptor 2, where a message meant for the user would go
	# into the file.
	need_strace
	printf 'OLD\n' >"$rcfile"
	input 'Up Control NextWorkspace q\n'
	env ASAN_OPTIONS=detect_leaks=0 HOME="$home" strace -o "$tmp/trace" -P "$rcfile" \
		-e trace=write,pwrite64,writev,pwritev "$bin" <"$tmp/in" >"$tmp/out" 2>&-
	status=$?
	expect_status 0
	expect_rcfile "$up"
	grep -q '^p*writev*(' "$tmp/trace" || fail "no write to the rc file traced"
	! grep -q '^p*writev*[0-9]*([012],' "$tmp/trace" ||
		fail "the rc file was written through a standard descriptor: $(cat "$tmp/trace")"
	;;
directory_sync_fails)
	# A new file is whole only once its name is synced too; if the
	# directory cannot be synced, the file goes again.
	input 'Up Control NextWorkspace q\n'
	traced "$home" 'fsync:error=EIO' HOME="$home"
	expect_status 255
	expect_err_is "zorves: I couldn't write $rcfile (Input/output error); I left it as it was, sorry."
	expect_no_rcfile
	;;
interrupted_calls)
	# Each call of the write phase that a signal interrupts is made again;
	# an interrupted close has closed all the same, after the sync.
	need_strace
	input "$two_in"
	for call in openat flock fallocate pwritev writev ftruncate fsync close; do
		seq 1 100 >"$rcfile"
		traced "$rcfile" "$call:error=EINTR:when=1" HOME="$home"
		[ "$status" -eq 0 ] || fail "interrupted $call: status $status: $(cat "$tmp/err")"
		expect_no_err
		expect_rcfile "$two"
	done
	;;
device_sync_fails)
	# A device reached through a link that cannot sync for a real fault
	# (not by its nature) fails the run.
	ln -s /dev/null "$rcfile"
	input 'Up Control NextWorkspace q\n'
	traced /dev/null 'fsync:error=EIO' HOME="$home"
	expect_status 255
	expect_out one_entry
	expect_err_is "zorves: I couldn't write all of $rcfile (Input/output error); it may be damaged now, sorry."
	;;
write_phase_sweep)
	# Each call of the write phase on the rc file fails in turn, the first
	# and the second time it is made, over an old file longer than the new
	# text, a shorter one, none, and a longer one on a file system that
	# cannot reserve room. After each run: a status of 0 if and only if no
	# call failed, and then the new lines; otherwise one message, and the
	# file is the old one, the whole lines it names, or at least all the
	# new lines where it says that it may be damaged.
	need_strace
	input "$two_in"
	printf "$two" >"$tmp/new"
	runs=0
	tally=""
	for old in long short none unreserved; do
		for call in openat fcntl fstat flock fallocate pwritev writev ftruncate fsync close; do
			for when in 1 2; do
				rm -f "$rcfile" "$tmp/old"
				case $old in
				long | unreserved) seq 1 100 >"$rcfile" ;;
				short) printf 'OLD\n' >"$rcfile" ;;
				esac
				[ -e "$rcfile" ] && cp "$rcfile" "$tmp/old"
				set -- -e "inject=$call:error=EIO:when=$when"
				[ "$old" = unreserved ] && [ "$call" != fallocate ] &&
					set -- "$@" -e inject=fallocate:error=EOPNOTSUPP
				env ASAN_OPTIONS=detect_leaks=0 HOME="$home" strace -o "$tmp/trace" \
					-P "$rcfile" "$@" "$bin" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
				status=$?
				at="$old, $call #$when"
				runs=$((runs + 1))
				if grep -q "^$call(.*EIO.*(INJECTED)" "$tmp/trace"; then
					[ "$status" -eq 255 ] || fail "$at: status $status"
				else
					[ "$status" -eq 0 ] || fail "$at: status $status: $(cat "$tmp/err")"
				fi
				if [ "$status" -eq 0 ]; then
					[ ! -s "$tmp/err" ] || fail "$at: $(cat "$tmp/err")"
					cmp -s "$tmp/new" "$rcfile" || fail "$at: not the new lines"
					tally="$tally new"
					continue
				fi
				[ "$(wc -l <"$tmp/err")" -eq 1 ] && grep -q '^zorves: ' "$tmp/err" ||
					fail "$at: stderr: $(cat "$tmp/err")"
				case $(cat "$tmp/err") in
				*"as it was"* | *"Can't open menufile"*)
					if [ -e "$tmp/old" ]; then
						cmp -s "$tmp/old" "$rcfile" || fail "$at: not the old file"
					else
						[ ! -e "$rcfile" ] || fail "$at: a file was left"
					fi
					tally="$tally old"
					;;
				*"may be damaged"*)
					cmp -s -n "$(wc -c <"$tmp/new")" "$tmp/new" "$rcfile" ||
						fail "$at: the new lines are not all there"
					tally="$tally damaged"
					;;
				*) fail "$at: $(cat "$tmp/err")" ;;
				esac
			done
		done
	done
	echo "$runs runs:$(echo "$tally" | tr ' ' '\n' | grep . | sort | uniq -c | tr -s ' \n' ' ')"
	;;
after_whole_sweep)
	# Each call made once the file holds the new lines fails in turn with
	# each errno it can return: the file's sync, the open and the sync of
	# the directory of a file the run made, the close, and the last look
	# at what the path names. A step that merely cannot be taken (the
	# directory cannot be opened) leaves a written file written; each
	# other failure is told, and the message agrees with the file.
	need_strace
	input "$two_in"
	printf "$two" >"$tmp/new"
	runs=0
	tally=""
	for old in none long; do
		for row in \
			"$rcfile fsync 1 EIO ENOSPC EDQUOT EROFS EINVAL EBADF" \
			"$home openat 1 EACCES EPERM ENOENT EMFILE ENFILE ENOMEM ELOOP ENOTDIR EIO" \
			"$home fsync 1 EIO ENOSPC EDQUOT EROFS EINVAL EBADF" \
			"$rcfile close 1 EIO ENOSPC EDQUOT EBADF" \
			"$rcfile newfstatat last EACCES ENOENT ENOTDIR ELOOP ENOMEM EIO EOVERFLOW ENAMETOOLONG"; do
			set -- $row
			on=$1 call=$2 when=$3
			shift 3
			# The directory is opened and synced only for a file the run made.
			[ "$on" = "$home" ] && [ "$old" = long ] && continue
			for err in "$@"; do
				rm -f "$rcfile" "$tmp/old"
				[ "$old" = long ] && seq 1 100 >"$rcfile" && cp "$rcfile" "$tmp/old"
				n=$when
				if [ "$when" = last ]; then
					env HOME="$home" strace -o "$tmp/trace" -P "$on" -e trace="$call" \
						"$bin" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
					n=$(grep -c "^$call(" "$tmp/trace")
					rm -f "$rcfile"
					[ "$old" = long ] && cp "$tmp/old" "$rcfile"
				fi
				env ASAN_OPTIONS=detect_leaks=0 HOME="$home" strace -o "$tmp/trace" \
					-P "$on" -e trace="$call" -e "inject=$call:error=$err:when=$n" \
					"$bin" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
				status=$?
				at="$old, $call #$n on ${on##*/} $err"
				runs=$((runs + 1))
				grep -q "(INJECTED)" "$tmp/trace" || fail "$at: nothing injected"
				if [ "$status" -eq 0 ]; then
					[ "$call" != newfstatat ] || fail "$at: success, though the path was not seen"
					[ ! -s "$tmp/err" ] || fail "$at: $(cat "$tmp/err")"
					cmp -s "$tmp/new" "$rcfile" || fail "$at: status 0 without the new lines"
					tally="$tally written"
					continue
				fi
				[ "$status" -eq 255 ] || fail "$at: status $status"
				[ "$call" != openat ] || fail "$at: a written file failed: $(cat "$tmp/err")"
				[ "$(wc -l <"$tmp/err")" -eq 1 ] && grep -q '^zorves: ' "$tmp/err" ||
					fail "$at: stderr: $(cat "$tmp/err")"
				case $(cat "$tmp/err") in
				*"as it was"*)
					if [ -e "$tmp/old" ]; then
						cmp -s "$tmp/old" "$rcfile" || fail "$at: not the old file"
					else
						[ ! -e "$rcfile" ] || fail "$at: a file was left"
					fi
					tally="$tally old"
					;;
				*"may be damaged"* | *"can't tell whether"* | *"was replaced by another"*)
					cmp -s "$tmp/new" "$rcfile" || fail "$at: not the new lines"
					tally="$tally told"
					;;
				*) fail "$at: $(cat "$tmp/err")" ;;
				esac
			done
		done
	done
	echo "$runs runs:$(echo "$tally" | tr ' ' '\n' | grep . | sort | uniq -c | tr -s ' \n' ' ')"
	;;
any_signal_during_write)
	# Every signal that would end the tool is held while the file changes,
	# not only the usual five: one that comes while the new lines go over
	# a longer old file takes effect once the file holds just them; one
	# that comes while room is made beyond the old end (no reservation)
	# ends the run with the old file.
	need_strace
	input "$two_in"
	for row in overwrite:USR1:138 overwrite:ALRM:142 overwrite:36:164 \
		room:USR2:140 room:VTALRM:154; do
		phase=${row%%:*}
		sig=${row#*:}
		sig=${sig%:*}
		want=${row##*:}
		if [ "$phase" = overwrite ]; then
			old_lines 30 >"$rcfile"
			held_write "$tmp/in" "$tmp/out" "$tmp/err" \
				-e inject=write,writev:delay_exit=1500000:when=1
			printf "$two" >"$tmp/want"
		else
			printf 'OLD\n' >"$rcfile"
			held_write "$tmp/in" "$tmp/out" "$tmp/err" \
				-e inject=fallocate:error=EOPNOTSUPP \
				-e inject=write,pwrite64,pwritev:delay_exit=1500000:when=1
			printf 'OLD\n' >"$tmp/want"
		fi
		# Once the held write has put its bytes in: the new lines, or the
		# newlines beyond the old end.
		if [ "$phase" = overwrite ]; then
			wait_for "$rcfile" "KeyToGrab("
		else
			for _ in $(seq 1 100); do
				[ "$(stat -c %s "$rcfile")" -gt 4 ] && break
				sleep 0.1
			done
		fi
		kill -s "$sig" "$pid" 2>/dev/null || kill "-$sig" "$pid"
		wait "$tracer"
		status=$?
		[ "$status" -eq "$want" ] || fail "$row: status $status, wanted $want"
		expect_no_err
		cmp -s "$tmp/want" "$rcfile" || fail "$row: rc file: $(head -c 300 "$rcfile")"
	done
	;;
every_signal_sweep)
	# Every signal number the kernel delivers, but KILL and STOP, sent at
	# two moments: on entry to the lock (before a byte changes) and on
	# entry to the write of the new lines over a longer old file. One
	# whose default ends the tool ends it (128 + the number, no message),
	# with the old file in the first case and exactly the new lines in
	# the second; any other leaves the new lines and status 0. One that
	# stops the tool stops it once the file is whole, and CONT lets it end.
	need_strace
	ulimit -c 0
	input "$two_in"
	printf "$two" >"$tmp/new"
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
			# The sanitizers' own handlers for faults are kept out of it.
			set -- env ASAN_OPTIONS=detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0 \
				HOME="$home" strace -o /dev/null \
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
				"$@" <"$tmp/in" >"$tmp/out" 2>"$tmp/err" &
				tracer=$!
				# Stopped as the mask is given back, then let go.
				stopped_child "$tracer"
				kill -CONT "$pid"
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
	;;
fifo_reader_never_reads)
	# A FIFO whose reader never reads: the write waits, and a signal ends
	# the tool as it would any program. Signals are held only while a
	# regular file's bytes change.
	input "$two_in"
	for row in TERM:143 HUP:129 USR1:138; do
		sig=${row%:*}
		rm -f "$rcfile"
		mkfifo "$rcfile" || skip "mkfifo failed"
		exec 8<>"$rcfile"
		# The pipe full, so that the tool's write waits.
		head -c 65536 /dev/zero >&8
		env HOME="$home" "$bin" <"$tmp/in" >"$tmp/out" 2>"$tmp/err" &
		pid=$!
		for _ in $(seq 1 200); do
			grep -q pipe_write "/proc/$pid/wchan" 2>/dev/null && break
			sleep 0.05
		done
		grep -q pipe_write "/proc/$pid/wchan" || fail "$sig: the tool is not waiting to write"
		kill -s "$sig" "$pid"
		for _ in $(seq 1 100); do
			kill -0 "$pid" 2>/dev/null || break
			sleep 0.05
		done
		if kill -0 "$pid" 2>/dev/null; then
			kill -KILL "$pid"
			fail "$sig: the tool held the signal while a FIFO's reader did not read"
		fi
		wait "$pid"
		status=$?
		exec 8<&-
		[ "$status" -eq "${row#*:}" ] || fail "$sig: status $status"
		expect_no_err
	done
	;;
signal_that_would_not_end_the_tool)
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
		wait_for "$tmp/out" "opened file ->"
		kill -s "$sig" "$pid"
		sleep 0.2
		exec 9<&-
		wait "$pid"
		status=$?
		[ "$status" -eq 0 ] || fail "$row: status $status: $(cat "$tmp/err")"
		expect_no_err
		expect_rcfile "$two"
	done
	;;
file_size_limit)
	# A file-size limit (ulimit -f) that the new lines would pass: the old
	# file stays, or none is left, whatever SIGXFSZ's action. (The
	# transcript goes to a device: the limit would stop it in a file.)
	command -v prlimit >/dev/null || skip "prlimit (util-linux) is missing"
	big_input
	for row in old:default old:ignored none:default; do
		rm -f "$rcfile"
		[ "${row%:*}" = old ] && printf 'OLD\n' >"$rcfile"
		if [ "${row#*:}" = ignored ]; then
			(trap '' XFSZ && HOME="$home" exec prlimit --fsize=4096 "$bin") \
				<"$tmp/in" >/dev/null 2>"$tmp/err"
		else
			HOME="$home" prlimit --fsize=4096 "$bin" \
				<"$tmp/in" >/dev/null 2>"$tmp/err"
		fi
		status=$?
		expect_status 255
		expect_err_is "zorves: I couldn't write $rcfile (File too large); I left it as it was, sorry."
		if [ "${row%:*}" = old ]; then
			expect_rcfile 'OLD\n'
		else
			expect_no_rcfile
		fi
	done
	;;
renamed_while_waiting_for_lock)
	# An editor saves by renaming its new file over the rc file while the
	# run waits for the lock: the run writes the file that the path names
	# now, not the one that nobody will read again.
	printf 'OLD\n' >"$rcfile"
	input "$two_in"
	exec 9<"$rcfile"
	flock -x 9 || skip "flock(1) is missing"
	env HOME="$home" "$bin" <"$tmp/in" >"$tmp/out" 2>"$tmp/err" 9<&- &
	pid=$!
	wait_for "$tmp/out" "opened file ->"
	printf 'EDITED\n' >"$home/saved"
	mv "$home/saved" "$rcfile"
	exec 9<&-
	wait "$pid"
	status=$?
	expect_status 0
	expect_no_err
	[ "$(grep -c 'opened file ->' "$tmp/out")" -eq 1 ] || fail "success line not once"
	expect_rcfile "$two"
	;;
removed_while_waiting_for_lock)
	# A first run makes the file and fails (its sync, held open a while);
	# a second run that waited for the lock must not write into the file
	# that the first one removed.
	need_strace
	input 'Up Control NextWorkspace q\n'
	held_write "$tmp/in" "$tmp/out1" "$tmp/err1" \
		-e inject=fsync:error=EIO:delay_enter=1500000:when=1
	printf 'Down Mod1 PrevWorkspace q\n' >"$tmp/in2"
	env HOME="$home" "$bin" <"$tmp/in2" >"$tmp/out" 2>"$tmp/err" &
	second=$!
	wait_for "$tmp/out" "opened file ->"
	wait "$tracer"
	first=$?
	wait "$second"
	status=$?
	[ "$first" -eq 255 ] || fail "first run: status $first"
	grep -qF "I left it as it was" "$tmp/err1" || fail "first run: $(cat "$tmp/err1")"
	expect_status 0
	expect_no_err
	expect_rcfile 'KeyToGrab(Down), WithModifier(Mod1), WithAction(PrevWorkspace)\n'
	;;
made_then_written_by_another_run)
	# A first run makes the file and is stopped before it takes the lock
	# (as a paused terminal or a full pipe holds its success line); a
	# second run writes its lines meanwhile and ends. The first then fails
	# (a file-size limit): the file it made is the second run's now, and
	# stays as that run left it.
	need_strace
	command -v prlimit >/dev/null || skip "prlimit (util-linux) is missing"
	big_input
	env ASAN_OPTIONS=detect_leaks=0 HOME="$home" prlimit --fsize=4096 \
		strace -o /dev/null -P "$rcfile" -e inject=fcntl:signal=STOP:when=1 \
		"$bin" <"$tmp/in" >/dev/null 2>"$tmp/err1" &
	tracer=$!
	stopped_child "$tracer"
	[ -e "$rcfile" ] || fail "the first run made no file"
	printf 'Down Mod1 PrevWorkspace q\n' >"$tmp/in2"
	env HOME="$home" "$bin" <"$tmp/in2" >"$tmp/out" 2>"$tmp/err"
	status=$?
	[ "$status" -eq 0 ] || fail "second run: status $status: $(cat "$tmp/err")"
	kill -CONT "$pid"
	wait "$tracer"
	first=$?
	[ "$first" -eq 255 ] || fail "first run: status $first: $(cat "$tmp/err1")"
	[ "$(cat "$tmp/err1")" = "zorves: I couldn't write $rcfile (File too large); I left it as it was, sorry." ] ||
		fail "first run: $(cat "$tmp/err1")"
	expect_rcfile 'KeyToGrab(Down), WithModifier(Mod1), WithAction(PrevWorkspace)\n'
	;;
renamed_while_writing)
	# A program that does not ask for the lock renames its file over the
	# path while the run writes (room made, then held 1 s): the run must
	# not say that the file the path names holds the lines.
	need_strace
	printf 'OLD\n' >"$rcfile"
	input "$two_in"
	env ASAN_OPTIONS=detect_leaks=0 HOME="$home" strace -o "$tmp/trace" \
		-e trace=fallocate -e inject=fallocate:delay_exit=1000000 "$bin" \
		<"$tmp/in" >"$tmp/out" 2>"$tmp/err" &
	tracer=$!
	# strace prints the call as its held exit begins.
	wait_for "$tmp/trace" "fallocate("
	printf 'EDITED\n' >"$home/saved"
	mv "$home/saved" "$rcfile"
	wait "$tracer"
	status=$?
	expect_status 255
	expect_err_is "zorves: $rcfile was replaced by another program while I wrote it, so your entries are not in it; sorry."
	expect_rcfile 'EDITED\n'
	;;
kept_changing)
	# Each time the run holds the lock, the path names another file: it
	# gives up after a few tries and leaves the file to whoever writes it.
	need_strace
	printf 'OLD\n' >"$rcfile"
	input "$two_in"
	(
		i=0
		while [ ! -e "$tmp/stop" ]; do
			i=$((i + 1))
			printf 'EDIT %s\n' "$i" >"$home/saved"
			mv "$home/saved" "$rcfile"
			sleep 0.05
		done
	) &
	editor=$!
	env ASAN_OPTIONS=detect_leaks=0 HOME="$home" strace -o /dev/null \
		-e inject=flock:delay_exit=400000 "$bin" \
		<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	status=$?
	: >"$tmp/stop"
	wait "$editor"
	expect_status 255
	expect_err_is "zorves: $rcfile kept changing under me: another program replaced it each time I had it; I left it to that program, sorry."
	grep -q '^EDIT [0-9]*$' "$rcfile" || fail "rc file: $(cat "$rcfile")"
	;;
kill_between_calls)
	# SIGKILL cannot be held. Killed on entry to each call of the write
	# phase, the first and the second time it is made, over no old file,
	# a shorter and a longer one, with and without reservation: the file
	# holds whole lines only, each an old line, a new line or empty.
	need_strace
	input "$two_in"
	printf "$two" >"$tmp/new"
	runs=0
	killed=0
	for old in none short long short_unreserved long_unreserved; do
		for call in openat fcntl flock newfstatat fallocate pwrite64 pwritev \
			write writev ftruncate fsync close; do
			for when in 1 2; do
				rm -f "$rcfile"
				case $old in
				short*) old_lines 1 >"$rcfile" ;;
				long*) old_lines 30 >"$rcfile" ;;
				esac
				: >"$tmp/old"
				[ -e "$rcfile" ] && cp "$rcfile" "$tmp/old"
				set -- -e "inject=$call:signal=KILL:when=$when"
				case $old in
				*_unreserved) [ "$call" != fallocate ] &&
					set -- "$@" -e inject=fallocate:error=EOPNOTSUPP ;;
				esac
				env ASAN_OPTIONS=detect_leaks=0 HOME="$home" strace -o /dev/null \
					-P "$rcfile" "$@" "$bin" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
				status=$?
				at="$old, $call #$when"
				runs=$((runs + 1))
				[ "$status" -eq 137 ] && killed=$((killed + 1))
				[ "$status" -eq 137 ] || [ "$status" -eq 0 ] ||
					fail "$at: status $status: $(cat "$tmp/err")"
				[ -e "$rcfile" ] || continue
				[ ! -s "$rcfile" ] || [ "$(tail -c 1 "$rcfile" | od -An -c | tr -d ' ')" = '\n' ] ||
					fail "$at: the last line is cut: $(tail -c 80 "$rcfile")"
				{ cat "$tmp/old" "$tmp/new"; echo; } >"$tmp/allowed"
				if grep -vxF -f "$tmp/allowed" "$rcfile" >"$tmp/stray"; then
					fail "$at: a line neither old nor new: $(head -c 200 "$tmp/stray")"
				fi
			done
		done
	done
	echo "$runs runs, $killed killed inside the write phase"
	[ "$killed" -gt 40 ] || fail "only $killed runs were killed"
	;;
ext2_warning_matches_open)
	# The warning before the banner and the open at the end decide alike:
	# for each shape of the path, as root and as an unprivileged user, the
	# warning is shown exactly when the open then fails.
	command -v setpriv >/dev/null || skip "setpriv (util-linux) is missing"
	ext2_disk
	chmod 0755 "$tmp" "$home"
	mkdir "$tmp/ro" && mount -t tmpfs -o size=64k,mode=0777 zorves-ro "$tmp/ro" &&
		mount -o remount,ro "$tmp/ro" || skip "cannot mount a read-only tmpfs"
	trap 'umount "$tmp/ro"; for f in "$home"/*/.zorvesrc; do chattr -ai "$f" 2>/dev/null; done; umount "$home"; rm -rf "$tmp"' EXIT
	input 'Up Control NextWorkspace q\n'
	user="setpriv --reuid=65534 --regid=65534 --clear-groups"
	runs=0
	tally=""
	for row in file:root file:user dir:root socket:root fifo_read:root \
		link_file:root link_missing:root link_missing_dir:root link_chain:root \
		link_loop:root link_into_ro:root link_into_noperm:user \
		link_from_ro_home:user append_only:root append_only:user \
		immutable:root mode_0444:user mode_0444:root home_0555:user \
		home_0311:user ro_home:root; do
		shape=${row%:*}
		who=${row#*:}
		h=$home/$runs
		mkdir -m 0777 "$h"
		f=$h/.zorvesrc
		case $shape in
		file) ;;
		dir) mkdir "$f" ;;
		socket) need_python
			"$ZORVES_PYTHON" -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$f" ;;
		fifo_read) mkfifo -m 0666 "$f"; exec 8<>"$f" ;;
		link_file) : >"$h/real"; chmod 0666 "$h/real"; ln -s real "$f" ;;
		link_missing) ln -s real "$f" ;;
		link_missing_dir) ln -s nodir/real "$f" ;;
		link_chain) mkdir -m 0777 "$h/l"; ln -s l/1 "$f"
			for i in 1 2 3 4 5 6 7 8; do ln -s "$((i + 1))" "$h/l/$i"; done ;;
		link_loop) ln -s loop "$f"; ln -s .zorvesrc "$h/loop" ;;
		link_into_ro) ln -s "$tmp/ro/real" "$f" ;;
		link_into_noperm) mkdir -m 0555 "$h/locked"; ln -s locked/real "$f" ;;
		link_from_ro_home) ln -s "$h/w/real" "$f"; mkdir -m 0777 "$h/w"; chmod 0555 "$h" ;;
		append_only) printf 'OLD\n' >"$f"; chmod 0666 "$f"
			chattr +a "$f" || skip "chattr cannot set the append-only flag" ;;
		immutable) printf 'OLD\n' >"$f"; chattr +i "$f" || skip "chattr +i failed" ;;
		mode_0444) printf 'OLD\n' >"$f"; chmod 0444 "$f" ;;
		home_0555) chmod 0555 "$h" ;;
		home_0311) printf 'OLD\n' >"$f"; chmod 0666 "$f"; chmod 0311 "$h" ;;
		ro_home) mkdir "$tmp/ro/$runs" 2>/dev/null; h=$tmp/ro; f=$h/.zorvesrc ;;
		esac
		run_as=""
		[ "$who" = user ] && run_as=$user
		env HOME="$h" $run_as "$bin" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
		status=$?
		[ "$shape" = fifo_read ] && exec 8<&-
		runs=$((runs + 1))
		if grep -q 'so your answers would be lost' "$tmp/err"; then
			[ "$status" -eq 255 ] && grep -q "Can't open menufile" "$tmp/err" ||
				fail "$row: warned, but the open went on: status $status: $(cat "$tmp/err")"
			tally="$tally warned"
		else
			[ "$status" -eq 0 ] ||
				fail "$row: no warning, but the open failed: status $status: $(cat "$tmp/err")"
			tally="$tally written"
		fi
	done
	echo "$runs runs:$(echo "$tally" | tr ' ' '\n' | grep . | sort | uniq -c | tr -s ' \n' ' ')"
	;;
unwritable_no_permission | small_disk_read_only | ext2_immutable_file)
	# The file cannot be written now: the user hears it before the first
	# question, and can quit at once.
	input 'q\n'
	run_as=""
	case $case in
	unwritable_no_permission)
		reason="Permission denied"
		chmod 0555 "$home"
		if [ "$(id -u)" -eq 0 ]; then
			command -v setpriv >/dev/null || skip "setpriv (util-linux) is missing"
			chmod 0755 "$tmp"
			run_as="setpriv --reuid=65534 --regid=65534 --clear-groups"
		fi
		;;
	small_disk_read_only)
		reason="Read-only file system"
		small_disk
		printf 'OLD\n' >"$rcfile"
		mount -o remount,ro "$home" || skip "cannot remount read-only"
		;;
	ext2_immutable_file)
		reason="Operation not permitted"
		ext2_disk
		printf 'OLD\n' >"$rcfile"
		chattr +i "$rcfile" || skip "chattr cannot set the immutable flag"
		trap 'chattr -i "$rcfile"; umount "$home"; rm -rf "$tmp"' EXIT
		;;
	esac
	env HOME="$home" $run_as "$bin" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	status=$?
	expect_status 1
	expect_out quit_at_once
	expect_err_is "zorves: I can't write $rcfile now ($reason), so your answers would be lost; quit with q and fix that first."
	[ ! -e "$rcfile" ] || expect_rcfile 'OLD\n'
	;;
*)
	fail "no such case"
	;;
esac
exit 0
