#!/bin/sh
# shellcheck disable=SC2317 # the cases are called by name
# End-to-end sweeps of the built tool: two writers interleaved. Run A is
# stopped on entry to each call of its write phase in turn, while a
# second run B runs to its end, or while another program takes the
# file's lock, writes and holds it; then A goes on as it is, with the
# call it stopped at failing, or with a signal.
# sweep_writers_test.sh BINARY GOLDEN_DIR CASE runs one; sweep_writers_test.sh --list names them.
# What a case checks, and when it is skipped: cli_common.sh, sweep_common.sh.

cases="
	second_run_meanwhile_then_go_on
	second_run_meanwhile_then_fail
	second_run_meanwhile_then_signal
	lock_taken_meanwhile_then_go_on
	lock_taken_meanwhile_then_fail
	lock_taken_meanwhile_then_signal
"

# shellcheck source=cli_common.sh
. "$(dirname "$0")/cli_common.sh"
# shellcheck source=sweep_common.sh
. "$(dirname "$0")/sweep_common.sh"

# The three writers' lines: run A's ($tmp/new, two lines), run B's (one
# line) and the other program's.
b_in="$down_in q\n"
b_lines=$down
other_lines='OTHER PROGRAM\n'

# whose FILE: whose lines FILE holds, in a word: a (run A's), b (run B's),
# other (the other program's), old (the old file), none, or cut
# (anything else).
whose() {
	if [ ! -e "$1" ]; then
		echo none
	elif cmp -s "$tmp/new" "$1"; then
		echo a
	elif cmp -s "$tmp/b_lines" "$1"; then
		echo b
	elif cmp -s "$tmp/other_lines" "$1"; then
		echo other
	elif [ -e "$tmp/old" ] && cmp -s "$tmp/old" "$1"; then
		echo old
	else
		echo cut
	fi
}

# let_go TRACE: by its stop, run A had closed the file it opened at the
# path (strace stops it once the call it stops at is made): its lines
# were whole and its lock gone, so that another writer may replace them.
let_go() {
	awk -v path="\"$rcfile\"" '
	/--- stopped by SIGSTOP/ { exit }
	index($0, path) && /^open(at)?\(/ && $NF ~ /^[0-9]+$/ { fd = $NF; closed = 0 }
	fd != "" && $0 ~ "^close\\(" fd "\\)" { closed = 1 }
	END { exit !closed }' "$1"
}

stopped_or_ended() {
	grep -q -e '--- stopped by SIGSTOP' -e '^+++ ' "$1" 2>/dev/null
}

gone_or_sleeping() {
	gone "$1" || is_sleeping "$1"
}

# true_of_run WHO STATUS ERR LEFT: run WHO's status and message are true
# of what the file held when it ended (whose's word LEFT). 0: its own
# lines; or another writer's, written once run A had let go of its own
# whole lines. 255: a message, which says the file was kept only where
# neither its own lines nor a cut file are there. 143 (the signal): no
# message, but for a file it made and left to another program.
true_of_run() {
	case $2:$4 in
	0:"$1") ;;
	0:b | 0:other)
		if [ "$1" != a ] || [ -z "$partner_before_a" ] || ! let_go "$tmp/trace_a"; then
			fail "run $1: status 0, but the file holds $4's lines"
		fi
		;;
	0:*) fail "run $1: status 0, but the file holds $4's lines" ;;
	255:*)
		grep -q '^zorves: ' "$3" || fail "run $1: status 255, and no message"
		if [ "$4" = "$1" ] || [ "$4" = cut ]; then
			! said_kept "$3" || fail "run $1: the file holds $4's lines, but it says: $(cat "$3")"
		fi
		;;
	143:cut) fail "run $1: ended by the signal, a line cut in two: $(head -c 200 "$rcfile")" ;;
	# A file the run made, left because another program holds it, is
	# told of before the signal ends the run: it is there because of it.
	143:*)
		[ ! -s "$3" ] || { [ "$(told "$3")" = made ] && [ "$4" != "$1" ]; } ||
			fail "run $1: ended by the signal, it says: $(cat "$3")"
		;;
	*) fail "run $1: status $2: $(cat "$3")" ;;
	esac
}

# writers_row PARTNER RESUME OLD CALL: one row; prints its verdict.
writers_row() {
	partner=$1 resume=$2 old=$3 call=$4
	pid_a='' pid_b='' b_left='' b_status='' other='' partner_before_a=''
	# A row that fails leaves no run stopped behind it.
	trap 'for p in $pid_a $pid_b; do kill -KILL "$p" 2>/dev/null; done' EXIT
	sweep_old "$old"
	inject="inject=${call%%:*}:signal=STOP:when=${call#*:}"
	if [ "$resume" = fail ]; then
		err=$(call_errors "${call%%:*}" | cut -d' ' -f1)
		[ -n "$err" ] || fail "$call: no error to fail it with"
		inject="inject=${call%%:*}:error=$err:signal=STOP:when=${call#*:}"
	fi
	: >"$tmp/out_a"
	rm -f "$tmp/trace_a"
	env ASAN_OPTIONS=detect_leaks=0 HOME="$home" strace -o "$tmp/trace_a" -e "$inject" \
		"$bin" <"$tmp/in" >"$tmp/out_a" 2>"$tmp/err_a" &
	tracer=$!
	poll_until stopped_or_ended "$tmp/trace_a" || fail "run A neither stopped nor ended"
	if ! grep -q -- '--- stopped by SIGSTOP' "$tmp/trace_a"; then
		wait "$tracer"
		fail "run A never stopped there"
	fi
	pid_a=$(tool_pid)
	if [ "$partner" = run ]; then
		# Run B, to its end, or to its wait for the lock that A holds,
		# where it is held until A has ended.
		env HOME="$home" "$bin" <"$tmp/b_in" >"$tmp/out_b" 2>"$tmp/err_b" &
		pid_b=$!
		wait_until "run B to end or wait" gone_or_sleeping "$pid_b"
		if gone "$pid_b"; then
			wait "$pid_b"
			b_status=$?
			b_left=$(whose "$rcfile")
			true_of_run b "$b_status" "$tmp/err_b" "$b_left"
			pid_b=''
			partner_before_a=1
		else
			kill -STOP "$pid_b"
			wait_stopped "$pid_b"
		fi
	else
		# A program that asks for the lock, and writes only with it.
		exec 9>>"$rcfile"
		if flock -n -x 9; then
			printf '%b' "$other_lines" >"$rcfile"
			other=holds
			partner_before_a=1
		else
			exec 9>&-
		fi
	fi
	case $resume in
	signal) kill -TERM "$pid_a" ;;
	esac
	kill -CONT "$pid_a"
	if [ "$other" = holds ]; then
		# Held until A has ended or waits for it.
		wait_until "run A to end or wait for the lock" gone_or_sleeping "$pid_a"
		exec 9>&-
	fi
	wait "$tracer" 2>/dev/null
	a_status=$?
	if [ "$resume" = fail ]; then
		grep -q '(INJECTED)' "$tmp/trace_a" || fail "the call never failed"
	fi
	a_left=$(whose "$rcfile")
	true_of_run a "$a_status" "$tmp/err_a" "$a_left"
	if [ -n "$pid_b" ]; then
		kill -CONT "$pid_b"
		wait "$pid_b"
		b_status=$?
		b_left=$(whose "$rcfile")
		true_of_run b "$b_status" "$tmp/err_b" "$b_left"
	fi
	final=$(whose "$rcfile")
	# A file cut in two only where run A, which wrote last, says so.
	if [ "$final" = cut ]; then
		if [ "$a_status" -ne 255 ] || said_kept "$tmp/err_a" ||
			{ [ "$b_status" = 0 ] && [ -z "$partner_before_a" ]; }; then
			fail "the file holds no one writer's lines: $(head -c 200 "$rcfile")"
		fi
	fi
	# What a writer finished stays, unless a later one replaced it.
	case $b_left:$other:$final in
	b:*:b | b:*:a | b:*:cut | :holds:other | :holds:a | :holds:cut) ;;
	b:*) fail "run B's finished file became $final" ;;
	:holds:*) fail "the other program's file became $final" ;;
	esac
	[ "$final" != none ] || [ "$old" = none ] || fail "the file is gone"
	echo "$final"
}

# writers_sweep PARTNER RESUME: a clean run A, then one row for each call
# of its write phase, over no old file and over a longer one.
writers_sweep() {
	need_strace
	command -v flock >/dev/null || skip "flock(1) is missing"
	input "$two_in"
	printf '%b' "$two" >"$tmp/new"
	printf '%b' "$b_in" >"$tmp/b_in"
	printf '%b' "$b_lines" >"$tmp/b_lines"
	printf '%b' "$other_lines" >"$tmp/other_lines"
	n=0
	tally=""
	for old in none long; do
		sweep_old "$old"
		env ASAN_OPTIONS=detect_leaks=0 HOME="$home" strace -o "$tmp/clean" "$bin" \
			<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
		status=$?
		[ "$status" -eq 0 ] || fail "$old: clean run: status $status: $(cat "$tmp/err")"
		for call in $(phase_rows "$tmp/clean"); do
			n=$((n + 1))
			at="$old, A stopped at $call"
			if verdict=$(writers_row "$1" "$2" "$old" "$call" 2>"$tmp/row_err"); then
				tally="$tally $verdict"
			else
				sed "s/^FAIL: $case: /FAIL: $case: $at: /" "$tmp/row_err" >&2
				tally="$tally FAILED"
			fi
		done
	done
	tally_print "$n"
}

case_second_run_meanwhile_then_go_on() {
	writers_sweep run go_on
}

case_second_run_meanwhile_then_fail() {
	writers_sweep run fail
}

case_second_run_meanwhile_then_signal() {
	writers_sweep run signal
}

case_lock_taken_meanwhile_then_go_on() {
	writers_sweep other go_on
}

case_lock_taken_meanwhile_then_fail() {
	writers_sweep other fail
}

case_lock_taken_meanwhile_then_signal() {
	writers_sweep other signal
}

cli_main "$cases" "$@"
