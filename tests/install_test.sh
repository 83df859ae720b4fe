#!/bin/sh
# Install and uninstall in scratch DESTDIRs, from a build tree of the tool
# alone that the case "setup" makes, so that no user's install record is
# touched. Usage: install_test.sh SOURCE_DIR TREE CASE; install_test.sh
# --list names the cases.
set -eu

cases="setup after_cpack relative_paths outside_prefix removes_nothing
only_made_directories changed_file other_destdir"
if [ "${1:-}" = --list ]; then
	echo "$cases"
	exit 0
fi
src=$1
tree=$2
case_name=$3
record=$tree/zorves_install_record.txt
# The suite's one bound on a wait, from cli_common.sh.
wait_bound=$(sed -n 's/^wait_bound=//p' "$src/tests/cli_common.sh")

fail() {
	echo "FAIL: $case_name: $*" >&2
	exit 1
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zorves-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# install DESTDIR [ARGS]: cmake --install from the caller's folder, which
# must end at once (a relative path once made it loop for ever).
install() {
	d=$1
	shift
	DESTDIR=$d timeout "$wait_bound" cmake --install "$tree" --strip "$@" \
		>"$scratch/install.log" 2>&1 ||
		fail "install: $(cat "$scratch/install.log")"
}
# uninstall DESTDIR: the target, with its status in $status and what it
# said in $scratch/uninstall.log.
uninstall() {
	status=0
	DESTDIR=$1 cmake --build "$tree" --target uninstall \
		>"$scratch/uninstall.log" 2>&1 || status=$?
}
expect_uninstall_fails() {
	[ "$status" -ne 0 ] || fail "uninstall succeeded: $(cat "$scratch/uninstall.log")"
	# CMake wraps its messages: join the lines before looking.
	tr -s ' \n' '  ' <"$scratch/uninstall.log" | grep -q -F "$1" ||
		fail "uninstall did not say '$1': $(cat "$scratch/uninstall.log")"
}
# The files an install to PREFIX puts under DESTDIR.
installed() {
	echo "$1$2/bin/zorves-setup $1$2/share/man/man1/zorves-setup.1"
	echo "$1$2/share/doc/zorves-setup/changelog"
}
expect_installed() {
	for file in $(installed "$1" "$2"); do
		[ -f "$file" ] || fail "$file is gone: $(cat "$scratch/uninstall.log")"
	done
}

dest=$scratch/dest
case $case_name in
setup)
	cmake -S "$src" -B "$tree" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
		>/dev/null
	cmake --build "$tree" --target zorves-setup >/dev/null
	rm -f "$record"
	;;
after_cpack)
	# The README's order: install, package, uninstall. cpack installs
	# into a staging tree of its own, which must not become the record.
	install "$dest" --prefix /usr/local
	(cd "$tree" && cpack -G TGZ -B "$scratch/package" >"$scratch/cpack.log" 2>&1) ||
		fail "cpack: $(cat "$scratch/cpack.log")"
	uninstall ""
	[ "$status" -eq 0 ] || fail "uninstall: $(cat "$scratch/uninstall.log")"
	[ "$(grep -c "^-- Removed: $dest/usr/local/" "$scratch/uninstall.log")" -ge 3 ] ||
		fail "uninstall did not remove the install: $(cat "$scratch/uninstall.log")"
	! grep '^-- Removed: ' "$scratch/uninstall.log" | grep -v -q " $dest/usr/local/" ||
		fail "uninstall removed other files: $(cat "$scratch/uninstall.log")"
	[ ! -e "$dest/usr/local/bin" ] || fail "the install's directories stay"
	[ -d "$scratch/package/_CPack_Packages" ] || fail "cpack did not stage"
	;;
relative_paths)
	# A relative DESTDIR and prefix are the caller's folder's, both ways.
	mkdir "$scratch/caller" "$scratch/elsewhere"
	cd "$scratch/caller"
	install stage --prefix rel/pre
	prefix=$scratch/caller/rel/pre
	expect_installed "$scratch/caller/stage" "$prefix"
	cd "$scratch/elsewhere"
	uninstall stage
	[ "$status" -eq 0 ] || fail "uninstall: $(cat "$scratch/uninstall.log")"
	[ -z "$(find "$scratch/caller/stage" -type f)" ] || fail "files stay"
	[ ! -e "$scratch/caller/stage$prefix" ] || fail "the prefix stays"
	[ -z "$(ls -A "$scratch/elsewhere")" ] || fail "uninstall wrote here"
	;;
outside_prefix)
	# A record that names a path outside its prefix is refused whole.
	install "$dest" --prefix /usr
	echo keep >"$dest/passwd"
	sum=$(sha256sum "$dest/passwd" | cut -d' ' -f1)
	for path in /passwd /usr/../passwd /usrx/passwd; do
		cp "$record" "$scratch/record"
		echo "file $sum $path" >>"$record"
		uninstall ""
		expect_uninstall_fails "outside the prefix"
		[ -f "$dest/passwd" ] || fail "$path removed"
		expect_installed "$dest" /usr
		cp "$scratch/record" "$record"
	done
	;;
removes_nothing)
	install "$dest" --prefix /usr
	rm "$dest/usr/bin/zorves-setup" "$dest/usr/share/man/man1/zorves-setup.1" \
		"$dest/usr/share/doc/zorves-setup/changelog"
	uninstall ""
	expect_uninstall_fails "I removed nothing"
	rm -f "$record"
	uninstall ""
	expect_uninstall_fails "nothing to uninstall"
	;;
only_made_directories)
	# share/doc was there before, empty; share/man holds another's file.
	mkdir -p "$dest/usr/share/doc" "$dest/usr/share/man/man1"
	echo other >"$dest/usr/share/man/man1/other.1"
	install "$dest" --prefix /usr
	uninstall "$dest"
	[ "$status" -eq 0 ] || fail "uninstall: $(cat "$scratch/uninstall.log")"
	find "$dest" | sort >"$scratch/left"
	printf '%s\n' "$dest" "$dest/usr" "$dest/usr/share" "$dest/usr/share/doc" \
		"$dest/usr/share/man" "$dest/usr/share/man/man1" \
		"$dest/usr/share/man/man1/other.1" | sort | cmp -s - "$scratch/left" ||
		fail "left: $(cat "$scratch/left")"
	;;
changed_file)
	# A file that is no longer the one installed is another's: it stays.
	install "$dest" --prefix /usr
	echo mine >"$dest/usr/share/doc/zorves-setup/changelog"
	uninstall ""
	expect_uninstall_fails "changed since the install"
	[ "$(cat "$dest/usr/share/doc/zorves-setup/changelog")" = mine ] ||
		fail "the changed file was removed"
	[ ! -e "$dest/usr/bin/zorves-setup" ] || fail "the program stays"
	;;
other_destdir)
	# A DESTDIR other than the install's is refused before anything goes.
	install "$dest" --prefix /usr
	for other in "$scratch/other" other /; do
		uninstall "$other"
		expect_uninstall_fails "not DESTDIR $other"
		expect_installed "$dest" /usr
	done
	uninstall "$dest/"
	[ "$status" -eq 0 ] || fail "uninstall: $(cat "$scratch/uninstall.log")"
	;;
*)
	fail "no such case"
	;;
esac
