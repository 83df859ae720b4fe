#!/bin/sh
# shellcheck disable=SC2317 # the cases are called by name
# End-to-end cases of the built tool: HOME, the path built from it, and what the path names.
# path_test.sh BINARY GOLDEN_DIR CASE runs one; path_test.sh --list names them.
# What a case checks, and when it is skipped: cli_common.sh.

cases="
	home_unset
	home_empty
	home_119
	home_120
	home_trailing_slash
	missing_directory
	missing_directory_nothing_recorded
	directory_at_path
	fifo_at_path
	dangling_link
	link_chains
	small_disk_link_to_the_root_directory
	unwritable_no_permission
"

# shellcheck source=cli_common.sh
. "$(dirname "$0")/cli_common.sh"

case_home_unset() {
	input "$one_in"
	tool -u HOME
	expect_status 255
	expect_no_out
	expect_err 'HOME is unset or empty'
}

case_home_empty() {
	input "$one_in"
	tool HOME=
	expect_status 255
	expect_no_out
	expect_err 'HOME is unset or empty'
}

home_of_length() {
	# A home directory whose name is exactly 119 (or 120) characters long.
	want=${case#home_}
	pad=$((want - ${#tmp} - 1))
	[ "$pad" -gt 0 ] || fail "TMPDIR too long for this case"
	long=$tmp/$(printf "%${pad}s" | tr ' ' h)
	[ "${#long}" -eq "$want" ] || fail "made a home of ${#long}"
	mkdir "$long" || fail "mkdir"
	rcfile=$long/.zorvesrc
	input "$one_in"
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
}

case_home_119() {
	home_of_length
}

case_home_120() {
	home_of_length
}

case_home_trailing_slash() {
	input "$one_in"
	tool HOME="$home/"
	expect_status 0
	expect_out one_entry "$home/"
	expect_rcfile "$up"
}

case_missing_directory() {
	input "$one_in"
	tool HOME="$home/gone"
	expect_status 255
	# Nothing follows the quit message on stdout.
	sed "s|@HOME@|$home/gone|g; \$d" "$golden/one_entry.out" >"$tmp/want"
	cmp -s "$tmp/want" "$tmp/out" || fail "stdout: $(tail -2 "$tmp/out")"
	libc_text ENOENT
	# Warned before the banner; refused at the end, as ever.
	printf '%s\n' \
		"zorves: I can't write $home/gone/.zorvesrc now ($libc), so your answers would be lost; quit with q and fix that first." \
		"zorves: Can't open menufile ($home/gone/.zorvesrc) for writing. Can't really do a whole lot here, gorbley." |
		cmp -s - "$tmp/err" || fail "stderr: $(cat "$tmp/err")"
	[ ! -e "$home/gone" ] || fail "directory was made"
}

case_missing_directory_nothing_recorded() {
	input 'q\n'
	tool HOME="$home/gone"
	expect_status 1
	expect_out quit_at_once "$home/gone"
	libc_text ENOENT
	expect_err_is "zorves: I can't write $home/gone/.zorvesrc now ($libc), so your answers would be lost; quit with q and fix that first."
}

case_directory_at_path() {
	mkdir "$rcfile"
	input "$one_in"
	tool HOME="$home"
	expect_status 255
	[ "$(grep -c '^zorves: ' "$tmp/err")" -eq 2 ] || fail "stderr: $(cat "$tmp/err")"
	libc_text EISDIR
	grep -qxF "zorves: I can't write $rcfile now ($libc), so your answers would be lost; quit with q and fix that first." "$tmp/err" ||
		fail "no warning: $(cat "$tmp/err")"
	grep -qF "Can't open menufile ($rcfile) for writing." "$tmp/err" || fail "stderr: $(cat "$tmp/err")"
}

case_fifo_at_path() {
	mkfifo "$rcfile"
	input "$one_in"
	env HOME="$home" timeout "$wait_bound" "$bin" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	status=$?
	expect_status 255
	expect_err_is "zorves: Can't open menufile ($rcfile) for writing. Can't really do a whole lot here, gorbley."
	[ -p "$rcfile" ] || fail "the FIFO is gone"
}

case_dangling_link() {
	# A link to a file that does not exist yet, as a dotfile manager
	# leaves it: the file it names is made, and the link stays. A relative
	# target is taken from the link's directory, as the kernel takes it,
	# however it begins, never from the directory the tool runs in (which
	# has a dots/ of its own here).
	mkdir "$home/dots" "$tmp/cwd" "$tmp/cwd/dots" "$tmp/cwd/home"
	input "$one_in"
	for target in dots/zorvesrc ./dots/zorvesrc ../home/dots/zorvesrc "$home/dots/zorvesrc"; do
		rm -f "$rcfile" "$home/dots/zorvesrc"
		ln -s "$target" "$rcfile"
		(cd "$tmp/cwd" && exec env HOME="$home" "$bin") <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
		status=$?
		[ "$status" -eq 0 ] || fail "$target: status $status: $(cat "$tmp/err")"
		expect_out one_entry
		expect_no_err
		[ -L "$rcfile" ] || fail "$target: the link is gone"
		printf '%b' "$up" | cmp -s - "$home/dots/zorvesrc" || fail "$target: the link was not followed"
		[ -z "$(find "$tmp/cwd" -type f)" ] || fail "$target: made in the working directory"
	done
}

case_link_chains() {
	# A chain of links to a missing file is followed as far as the kernel
	# follows one, 40 links, and the last name is made; a chain one link
	# longer is refused by the warning and the open alike.
	input "$one_in"
	for n in 2 9 40 41; do
		rm -rf "$home/l" "$rcfile"
		mkdir "$home/l"
		ln -s l/1 "$rcfile"
		for i in $(seq 1 $((n - 1))); do
			ln -s "$((i + 1))" "$home/l/$i"
		done
		tool HOME="$home"
		if [ "$n" -le 40 ]; then
			[ "$status" -eq 0 ] || fail "$n links: status $status: $(cat "$tmp/err")"
			expect_out one_entry
			expect_no_err
			[ -f "$home/l/$n" ] || fail "$n links: l/$n was not made"
		else
			expect_status 255
			libc_text ELOOP
			{
				echo "zorves: I can't write $rcfile now ($libc), so your answers would be lost; quit with q and fix that first."
				echo "zorves: Can't open menufile ($rcfile) for writing. Can't really do a whole lot here, gorbley."
			} >"$tmp/want"
			cmp -s "$tmp/want" "$tmp/err" || fail "$n links: stderr: $(cat "$tmp/err")"
			[ ! -e "$home/l/$n" ] || fail "$n links: l/$n was made"
		fi
	done
}

case_small_disk_link_to_the_root_directory() {
	# A link to a missing file right under /: the file is made there,
	# in the root directory, with no warning first. / is a small tmpfs
	# here, seen through chroot, with the system's programs bound in.
	command -v chroot >/dev/null || skip "chroot is missing"
	root=$tmp/root
	mkdir "$root"
	mount -t tmpfs -o size=64k zorves-root "$root" || skip "cannot mount a tmpfs here"
	trap 'umount -R "$root"; rm -rf "$tmp"' EXIT
	for d in /usr /lib /lib64 /bin /proc "$(dirname "$bin")" "$home"; do
		[ -e "$d" ] || continue
		mkdir -p "$root$d"
		mount --bind "$d" "$root$d" || fail "cannot bind $d"
	done
	ln -s /zorves-made "$rcfile"
	input "$one_in"
	need_strace
	# LeakSanitizer cannot run under ptrace.
	tool ASAN_OPTIONS=detect_leaks=0 HOME="$home" strace -f -o "$tmp/trace" \
		-e trace=%file,fsync chroot "$root"
	expect_status 0
	expect_out one_entry
	expect_no_err
	[ -L "$rcfile" ] || fail "the link is gone"
	printf '%b' "$up" | cmp -s - "$root/zorves-made" ||
		fail "/zorves-made: $(cat "$root/zorves-made" 2>&1)"
	# Its name is synced too: in /, not in a directory of no name.
	grep -q '^[0-9]* *open[a-z0-9]*(\(AT_FDCWD, \)\{0,1\}"/", [^)]*O_DIRECTORY' "$tmp/trace" ||
		fail "/ was not opened for its sync: $(grep open "$tmp/trace" | tail -3)"
}

case_unwritable_no_permission() {
	chmod 0555 "$home"
	if [ "$(id -u)" -eq 0 ]; then
		command -v setpriv >/dev/null || skip "setpriv (util-linux) is missing"
		chmod 0755 "$tmp"
		unwritable_now EACCES setpriv --reuid=65534 --regid=65534 --clear-groups
	else
		unwritable_now EACCES
	fi
}

cli_main "$cases" "$@"
