#!/bin/sh
# End-to-end tests of the built tool: cli_test.sh BINARY GOLDEN_DIR CASE.
# Each case runs the binary as a user would, with input from a file, and
# checks the exact standard output (against a golden transcript where one
# fits), standard error, the exit status and the bytes of ~/.zorvesrc.
# The transcripts name the rc file as @HOME@/.zorvesrc.

set -u
bin=$1
golden=$2
case=$3

tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
home=$tmp/home
mkdir "$home" || exit 1
rc=$home/.zorvesrc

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

# expect_rc FORMAT [ARGS]: the rc file holds exactly what printf makes.
expect_rc() {
	printf "$@" >"$tmp/want"
	cmp -s "$tmp/want" "$rc" || fail "rc file: $(cat "$rc" 2>&1 | head -5)"
}

expect_no_rc() {
	[ ! -e "$rc" ] && [ ! -L "$rc" ] || fail "rc file was made"
}

up='KeyToGrab(Up), WithModifier(Control), WithAction(NextWorkspace)\n'

case $case in
quit_at_once)
	printf 'old line 1\nold line 2\n' >"$rc"
	input 'q\n'
	tool HOME="$home"
	expect_status 1
	expect_out quit_at_once
	expect_no_err
	expect_rc 'old line 1\nold line 2\n'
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
	seq 1 500 >"$rc"
	input 'Up\nControl\nNextWorkspace\nq\n'
	tool HOME="$home"
	expect_status 0
	expect_out one_entry
	expect_no_err
	expect_rc "$up"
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
	cmp -s "$tmp/want20" "$rc" || fail "rc file is not the 20 lines"
	;;
percent_signs)
	input '100%% %%%%s %%n%%s\nq\n'
	tool HOME="$home"
	expect_status 0
	expect_rc 'KeyToGrab(100%%), WithModifier(%%%%s), WithAction(%%n%%s)\n'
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
	rc=$long/.zorvesrc
	input 'Up Control NextWorkspace q\n'
	tool HOME="$long"
	if [ "$want" -eq 119 ]; then
		expect_status 0
		expect_no_err
		expect_out one_entry "$long"
		expect_rc "$up"
	else
		expect_status 255
		expect_no_out
		expect_err 'too long'
		expect_no_rc
	fi
	;;
home_trailing_slash)
	input 'Up Control NextWorkspace q\n'
	tool HOME="$home/"
	expect_status 0
	expect_out one_entry "$home/"
	expect_rc "$up"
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
	mkdir "$rc"
	input 'Up Control NextWorkspace q\n'
	tool HOME="$home"
	expect_status 255
	expect_err "Can't open menufile ($rc) for writing."
	;;
full_disk)
	ln -s /dev/full "$rc"
	input 'Up Control NextWorkspace q\n'
	tool HOME="$home"
	expect_status 255
	# The open worked, so the success message stands; the failure follows.
	expect_out one_entry
	expect_err "$rc"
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
	expect_no_rc
	;;
end_of_input_mid_round)
	input 'Up Control NextWorkspace\nDown Mod1'
	tool HOME="$home"
	expect_status 0
	tail -n 3 "$tmp/out" >"$tmp/tail"
	printf "\tHorizontalDecrement, VerticalDecrement)           : \nOkay, thanks for playing. g'bye.\nopened file ->%s<- for writing successfully.\n" \
		"$rc" >"$tmp/want"
	cmp -s "$tmp/want" "$tmp/tail" || fail "stdout ends: $(cat "$tmp/tail")"
	expect_no_err
	expect_rc "$up"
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
	expect_rc "$up"
	;;
*)
	fail "no such case"
	;;
esac
exit 0
