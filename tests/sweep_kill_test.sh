#!/bin/sh
# shellcheck disable=SC2317 # the cases are called by name
# End-to-end sweeps of the built tool: SIGKILL, which cannot be held, on
# entry to every system call of a run, over no old file, a shorter and a
# longer one, each with no file-size limit, a limit between the sizes of
# the new lines and the old file, and a limit below the new lines.
# sweep_kill_test.sh BINARY GOLDEN_DIR CASE runs one; sweep_kill_test.sh --list names them.
# What a case checks, and when it is skipped: cli_common.sh, sweep_common.sh.

cases="
	kill_new_file
	kill_over_shorter_file
	kill_over_longer_file
"

# shellcheck source=cli_common.sh
. "$(dirname "$0")/cli_common.sh"
# shellcheck source=sweep_common.sh
. "$(dirname "$0")/sweep_common.sh"

# kill_run LIMIT STRACE-ARGS...: one run on $tmp/in under strace (its
# trace in $tmp/trace), with a file-size limit of LIMIT bytes (or
# "none"), set by prlimit inside strace so that the trace is no file of
# the tool's to be limited. The tool's output goes to /dev/null and its
# standard error through a pipe: in files the limit would cut them too.
kill_run() {
	k_limit=$1
	shift
	if [ "$k_limit" = none ]; then
		set -- "$@" "$bin"
	else
		set -- "$@" prlimit --fsize="$k_limit" "$bin"
	fi
	{
		env ASAN_OPTIONS=detect_leaks=0 HOME="$home" strace -o "$tmp/trace" "$@" \
			<"$tmp/in" 2>&1 >/dev/null
		echo "$?" >"$tmp/status"
	} | cat >"$tmp/err"
	status=$(cat "$tmp/status")
}

# killed_left AT: the run was killed, and left what it may; prints what.
killed_left() {
	# strace dies of the signal that killed the tool.
	[ "$status" -eq 137 ] || fail "$1: not killed: status $status: $(cat "$tmp/err")"
	left=$(file_left "$rcfile")
	case $left in
	old | new) ;;
	none) [ ! -e "$tmp/old" ] || fail "$1: the old file is gone" ;;
	lines)
		if [ -e "$tmp/old" ] || [ -s "$rcfile" ]; then
			fail "$1: only some new lines: $(cat "$rcfile")"
		fi
		left=empty
		;;
	over)
		[ "$(wc -l <"$tmp/new")" -eq "$(grep -c . "$rcfile")" ] ||
			fail "$1: the new lines, then old ones: $(tail -c 200 "$rcfile")"
		left=padded
		;;
	*) fail "$1: a line cut in two or neither old nor new: $(tail -c 200 "$rcfile")" ;;
	esac
	echo "$left"
}

# kill_sweep OLD LIMIT...: over an old file of kind OLD, with each LIMIT
# in turn: a clean run, then one run killed on entry to each call that
# the clean one made. After each: the old file, exactly the new lines,
# the new lines with empty lines after them (the old length's padding,
# before its cut), or, where there was no old file, none or an empty
# one; never a line cut in two, nor a line that is neither old nor new.
kill_sweep() {
	need_strace
	command -v prlimit >/dev/null || skip "prlimit (util-linux) is missing"
	# No core files from SIGXFSZ. (dash and bash both take -c.)
	# shellcheck disable=SC3045
	ulimit -c 0
	old=$1
	shift
	input "$two_in"
	printf '%b' "$two" >"$tmp/new"
	n=0
	tally=""
	for limit in "$@"; do
		sweep_old "$old"
		kill_run "$limit"
		clean=$status
		# With a limit below the new lines the run refuses; otherwise it
		# writes them.
		case $clean in
		0 | 255) ;;
		*) fail "$old, limit $limit: clean run: status $clean: $(cat "$tmp/err")" ;;
		esac
		judge "$old, limit $limit, clean" "$clean" "$(file_left "$rcfile")" "$tmp/err" >/dev/null
		cp "$tmp/trace" "$tmp/clean"
		for call in $(own_calls "$tmp/clean"); do
			n=$((n + 1))
			at="$old, limit $limit, killed at $call"
			sweep_old "$old"
			kill_run "$limit" -e "inject=${call%%:*}:signal=KILL:when=${call#*:}"
			row killed_left "$at"
		done
	done
	tally_print "$n"
}

# The sizes: the new lines are 127 bytes, the shorter old file 54, the
# longer 1620.
case_kill_new_file() {
	kill_sweep none none 64
}

case_kill_over_shorter_file() {
	kill_sweep short none 90 32
}

case_kill_over_longer_file() {
	kill_sweep long none 1000 64
}

cli_main "$cases" "$@"
