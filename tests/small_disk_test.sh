#!/bin/sh
# shellcheck disable=SC2317 # the cases are called by name
# End-to-end cases of the built tool: small disks: a full tmpfs, and ext2 on a loop device, which cannot reserve room.
# small_disk_test.sh BINARY GOLDEN_DIR CASE runs one; small_disk_test.sh --list names them.
# What a case checks, and when it is skipped: cli_common.sh.

cases="
	small_disk_keeps_old_file
	small_disk_new_file
	small_disk_room_enough
	small_disk_dangling_link
	small_disk_read_only
	ext2_full_disk
	ext2_nearly_full_disk
	ext2_sparse_old_file
	ext2_immutable_file
	ext2_warning_matches_open
"

# shellcheck source=cli_common.sh
. "$(dirname "$0")/cli_common.sh"

case_small_disk_keeps_old_file() {
	small_disk
	printf 'OLD\n' >"$rcfile"
	chmod 0604 "$rcfile"
	fill_disk
	big_input
	tool HOME="$home"
	expect_status 255
	libc_text ENOSPC
	expect_err_is "zorves: I couldn't write $rcfile ($libc); I left it as it was, sorry."
	expect_rcfile 'OLD\n'
	[ "$(stat -c %a "$rcfile")" = 604 ] || fail "mode changed"
}

case_small_disk_new_file() {
	# A file the tool made but could not fill is removed again.
	small_disk
	fill_disk
	big_input
	tool HOME="$home"
	expect_status 255
	libc_text ENOSPC
	expect_err_is "zorves: I couldn't write $rcfile ($libc); I left it as it was, sorry."
	expect_no_rcfile
}

case_small_disk_room_enough() {
	# Rewriting in place needs no more room than the old file had.
	small_disk
	seq 1 1000 >"$rcfile"
	fill_disk
	input "$one_in"
	tool HOME="$home"
	expect_one_entry
}

case_small_disk_dangling_link() {
	# What the run made through the link, and could not fill, is removed
	# again; the link is not.
	small_disk
	mkdir "$home/dots"
	ln -s dots/zorvesrc "$rcfile"
	fill_disk
	big_input
	tool HOME="$home"
	expect_status 255
	libc_text ENOSPC
	expect_err_is "zorves: I couldn't write $rcfile ($libc); I left it as it was, sorry."
	[ -L "$rcfile" ] || fail "the link is gone"
	[ ! -e "$home/dots/zorvesrc" ] || fail "the link's target was left behind"
}

case_small_disk_read_only() {
	small_disk
	printf 'OLD\n' >"$rcfile"
	mount -o remount,ro "$home" || skip "cannot remount read-only"
	unwritable_now EROFS
}

ext2_fill() {
	# No reservation on ext2: the part of the new text beyond the old end
	# goes in first, and where it cannot, the file is cut back to its old
	# length. The old file stays, and so does the free space.
	ext2_disk
	for i in $(seq 1 10); do
		printf 'old line %02d %s\n' "$i" "$(printf '%86s' '' | tr ' ' o)"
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
	libc_text ENOSPC
	expect_err_is "zorves: I couldn't write $rcfile ($libc); I left it as it was, sorry."
	cmp -s "$tmp/old" "$rcfile" || fail "old file changed: $(head -c 300 "$rcfile")"
	[ "$(free_blocks)" -eq "$before" ] || fail "$before blocks free before, $(free_blocks) after"
}

case_ext2_full_disk() {
	ext2_fill
}

case_ext2_nearly_full_disk() {
	ext2_fill
}

case_ext2_sparse_old_file() {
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
	libc_text ENOSPC
	# The first 4096 bytes have their blocks, the hole after them has
	# none: the whole lines within those bytes stay.
	kept=$((4096 / (${#big_line} + 1)))
	if [ "$kept" -lt 1 ] || [ "$kept" -ge 20 ]; then
		fail "$kept of 20 lines in 4096 bytes: the case needs another old file"
	fi
	expect_err_is "zorves: I couldn't write all of $rcfile ($libc); it holds the first $kept of your 20 entries now, sorry."
	big_lines "$kept" >"$tmp/want"
	cmp -s "$tmp/want" "$rcfile" || fail "rc file: $(tail -c 100 "$rcfile" | od -c | tail -3)"
}

case_ext2_immutable_file() {
	ext2_disk
	printf 'OLD\n' >"$rcfile"
	chattr +i "$rcfile" || skip "chattr cannot set the immutable flag"
	trap 'chattr -i "$rcfile"; umount "$home"; rm -rf "$tmp"' EXIT
	unwritable_now EPERM
}

case_ext2_warning_matches_open() {
	# The warning before the banner and the open at the end decide alike:
	# for each shape of the path, as root and as an unprivileged user, the
	# warning is shown exactly when the open then fails.
	command -v setpriv >/dev/null || skip "setpriv (util-linux) is missing"
	ext2_disk
	chmod 0755 "$tmp" "$home"
	if ! { mkdir "$tmp/ro" && mount -t tmpfs -o size=64k,mode=0777 zorves-ro "$tmp/ro" &&
		mount -o remount,ro "$tmp/ro"; }; then
		skip "cannot mount a read-only tmpfs"
	fi
	trap 'umount "$tmp/ro"; for f in "$home"/*/.zorvesrc; do chattr -ai "$f" 2>/dev/null; done; umount "$home"; rm -rf "$tmp"' EXIT
	input "$one_in"
	user="setpriv --reuid=65534 --regid=65534 --clear-groups"
	runs=0
	tally=""
	for row in file:root file:user dir:root socket:root fifo_read:root \
		link_file:root link_missing:root link_missing_dir:root link_chain:root \
		link_loop:root link_into_ro:root link_into_noperm:user link_through_file:root \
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
		link_through_file) : >"$h/plain"; chmod 0755 "$h/plain"; ln -s plain/real "$f" ;;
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
		# shellcheck disable=SC2086 # $run_as is a command and its words
		env HOME="$h" $run_as "$bin" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
		status=$?
		[ "$shape" = fifo_read ] && exec 8<&-
		runs=$((runs + 1))
		if warned; then
			if [ "$status" -ne 255 ] || ! open_refused; then
				fail "$row: warned, but the open went on: status $status: $(cat "$tmp/err")"
			fi
			tally="$tally warned"
		else
			[ "$status" -eq 0 ] ||
				fail "$row: no warning, but the open failed: status $status: $(cat "$tmp/err")"
			tally="$tally written"
		fi
	done
	echo "$runs runs:$(echo "$tally" | tr ' ' '\n' | grep . | sort | uniq -c | tr -s ' \n' ' ')"
}

cli_main "$cases" "$@"
