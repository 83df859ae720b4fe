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
	expect_err_is "zorves: I couldn't write $rcfile (No space left on device); I left it as it was, sorry."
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
	expect_err_is "zorves: I couldn't write $rcfile (No space left on device); I left it as it was, sorry."
	expect_no_rcfile
}

case_small_disk_room_enough() {
	# Rewriting in place needs no more room than the old file had.
	small_disk
	seq 1 1000 >"$rcfile"
	fill_disk
	input 'Up Control NextWorkspace q\n'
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
	expect_err_is "zorves: I couldn't write $rcfile (No space left on device); I left it as it was, sorry."
	[ -L "$rcfile" ] || fail "the link is gone"
	[ ! -e "$home/dots/zorvesrc" ] || fail "the link's target was left behind"
}

case_small_disk_read_only() {
	small_disk
	printf 'OLD\n' >"$rcfile"
	mount -o remount,ro "$home" || skip "cannot remount read-only"
	unwritable_now "Read-only file system"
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
	expect_err_is "zorves: I couldn't write $rcfile (No space left on device); I left it as it was, sorry."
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
	expect_err_is "zorves: I couldn't write all of $rcfile (No space left on device); it holds the first 14 of your 20 entries now, sorry."
	w=$(printf '%79s' '' | tr ' ' w)
	for _ in $(seq 1 14); do
		printf 'KeyToGrab(%s), WithModifier(%s), WithAction(%s)\n' "$w" "$w" "$w"
	done >"$tmp/want14"
	cmp -s "$tmp/want14" "$rcfile" || fail "rc file: $(tail -c 100 "$rcfile" | od -c | tail -3)"
}

case_ext2_immutable_file() {
	ext2_disk
	printf 'OLD\n' >"$rcfile"
	chattr +i "$rcfile" || skip "chattr cannot set the immutable flag"
	trap 'chattr -i "$rcfile"; umount "$home"; rm -rf "$tmp"' EXIT
	unwritable_now "Operation not permitted"
}

cli_main "$cases" "$@"
