#!/bin/sh
# shellcheck disable=SC2317 # the cases are called by name
# End-to-end cases of the built tool: the dialogue and its input: the rounds, the words, and reading them.
# dialogue_test.sh BINARY GOLDEN_DIR CASE runs one; dialogue_test.sh --list names them.
# What a case checks, and when it is skipped: cli_common.sh.

cases="
	quit_at_once
	arguments_ignored
	one_entry
	twenty_entries
	twenty_entries_and_q
	more_than_twenty_entries
	percent_signs
	long_answers
	control_bytes
	end_of_input_at_first_prompt
	end_of_input_mid_round
	last_word_ended_by_end_of_input
	read_error_at_first_prompt
	read_error_mid_word
	read_error_is_a_directory
	interrupted_read
	would_block
	failed_poll
"

# shellcheck source=cli_common.sh
. "$(dirname "$0")/cli_common.sh"

case_quit_at_once() {
	printf 'old line 1\nold line 2\n' >"$rcfile"
	input 'q\n'
	tool HOME="$home"
	expect_status 1
	expect_out quit_at_once
	expect_no_err
	expect_rcfile 'old line 1\nold line 2\n'
}

case_arguments_ignored() {
	input 'q\n'
	env HOME="$home" "$bin" --help -v zorves <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	status=$?
	expect_status 1
	expect_out quit_at_once
	expect_no_err
}

case_one_entry() {
	seq 1 500 >"$rcfile"
	# One answer a line.
	input "$(echo "$up_in" | tr ' ' '\n')\nq\n"
	tool HOME="$home"
	expect_one_entry
}

twenty_rounds() {
	# The table takes 20 entries and the dialogue ends at once. Rounds
	# given beyond them are left unread, and the user is told.
	rounds=20
	[ "$case" = more_than_twenty_entries ] && rounds=25
	: >"$tmp/in"
	: >"$tmp/want20"
	for i in $(seq 1 "$rounds"); do
		answers "F$i" "Mod$i" "Workspace$i" >>"$tmp/in"
		echo >>"$tmp/in"
		[ "$i" -le 20 ] && keygrab_line "F$i" "Mod$i" "Workspace$i" >>"$tmp/want20"
	done
	[ "$case" = twenty_entries_and_q ] && printf 'q\n' >>"$tmp/in"
	tool HOME="$home"
	expect_status 0
	expect_out twenty_entries
	if [ "$case" = more_than_twenty_entries ]; then
		expect_err_is "zorves: I take 20 entries at most; I left the rest of your input unread."
		# Told once the outcome is: after the line that says the file is
		# open, where both streams go to one place.
		env HOME="$home" "$bin" <"$tmp/in" >"$tmp/both" 2>&1
		{
			printf 'opened file ->%s<- for writing successfully.\n' "$rcfile"
			cat "$tmp/err"
		} >"$tmp/want"
		tail -c "$(wc -c <"$tmp/want")" "$tmp/both" | cmp -s "$tmp/want" - ||
			fail "the report is not last: $(tail -n 3 "$tmp/both")"
	else
		expect_no_err
	fi
	expect_rcfile_same "$tmp/want20"
}

case_twenty_entries() {
	twenty_rounds
}

case_twenty_entries_and_q() {
	twenty_rounds
}

case_more_than_twenty_entries() {
	twenty_rounds
}

case_percent_signs() {
	set -- '100%' '%%s' '%n%s'
	{
		answers "$@"
		printf '\nq\n'
	} >"$tmp/in"
	tool HOME="$home"
	expect_status 0
	keygrab_line "$@" >"$tmp/want"
	expect_rcfile_same "$tmp/want"
}

case_long_answers() {
	# 80 characters at each prompt: refused, asked again, never recorded.
	w=$(printf '%80s' '' | tr ' ' w)
	asked=0
	for a in $up_in; do
		printf '%s %s ' "$w" "$a"
		asked=$((asked + 1))
	done >"$tmp/in"
	printf 'q\n' >>"$tmp/in"
	tool HOME="$home"
	expect_status 0
	[ "$(wc -l <"$tmp/err")" -eq "$asked" ] || fail "wanted $asked complaints: $(cat "$tmp/err")"
	[ "$(grep -c '^zorves: .*79' "$tmp/err")" -eq "$asked" ] || fail "complaints: $(cat "$tmp/err")"
	! grep -q www "$tmp/err" || fail "the word was echoed"
	[ "$(grep -o 'Enter Key to Grab' "$tmp/out" | wc -l)" -eq 3 ] || fail "key prompt not repeated"
	expect_rcfile "$up"
}

case_control_bytes() {
	# An arrow key's escape sequence and a stray DEL are refused, with
	# nothing of them echoed; the next words answer the same prompts.
	# Each prompt says what to type instead.
	input '\033[A Up Con\177trol Control Next\033[BWorkspace NextWorkspace %s q\n' "$(usual_after 3)"
	tool HOME="$home"
	expect_status 0
	printf '%s\n' \
		"zorves: that word holds a control character; type the key's name, such as Up." \
		"zorves: that word holds a control character; type the modifier's name, such as Control." \
		"zorves: that word holds a control character; type the action's name, such as Raise." |
		cmp -s - "$tmp/err" || fail "stderr: $(cat -A "$tmp/err")"
	expect_rcfile "$up"
}

case_end_of_input_at_first_prompt() {
	: >"$tmp/in"
	tool HOME="$home"
	expect_status 1
	sed '$d' "$golden/quit_at_once.out" >"$tmp/want"
	printf '   Enter Key to Grab (Up,Down,R,L,etc.), or '"'"'Q'"'"' to quit.  : \n' >>"$tmp/want"
	printf "Okay, thanks for playing. g'bye.\n" >>"$tmp/want"
	cmp -s "$tmp/want" "$tmp/out" || fail "stdout: $(tail -3 "$tmp/out")"
	expect_no_err
	expect_no_rcfile
}

case_end_of_input_mid_round() {
	# The cut entry is left out, and the user is told so.
	input "$up_in\nDown Mod1"
	tool HOME="$home"
	expect_status 0
	tail -n 3 "$tmp/out" >"$tmp/tail"
	printf "\tHorizontalDecrement, VerticalDecrement)           : \nOkay, thanks for playing. g'bye.\nopened file ->%s<- for writing successfully.\n" \
		"$rcfile" >"$tmp/want"
	cmp -s "$tmp/want" "$tmp/tail" || fail "stdout ends: $(cat "$tmp/tail")"
	expect_err_golden cut_entry
	expect_rcfile "$up"
}

case_last_word_ended_by_end_of_input() {
	# A piped file whose last line has no newline: its last word is an
	# answer, and completes the round.
	input "$up_in"
	tool HOME="$home"
	expect_status 0
	expect_no_err
	expect_rcfile "$up"
}

case_read_error_at_first_prompt() {
	input "$one_in"
	traced "$tmp/in" 'read:error=EIO'
	expect_status 255
	expect_read_failed
	expect_no_rcfile
}

case_read_error_mid_word() {
	# The input's one read ends inside "Prev"; the next read fails. The
	# cut word must not be taken for an answer, nor anything written.
	printf 'OLD\n' >"$rcfile"
	input "$up_in\nDown Control Prev"
	traced "$tmp/in" 'read:error=EIO:when=2+'
	expect_status 255
	expect_read_failed
	expect_rcfile 'OLD\n'
}

case_read_error_is_a_directory() {
	# Another reason than EIO, to show that the message gives the real one.
	input "$one_in"
	env HOME="$home" "$bin" <"$home" >"$tmp/out" 2>"$tmp/err"
	status=$?
	expect_status 255
	libc_text EISDIR
	expect_err_is "zorves: I couldn't read your answer ($libc); I wrote nothing, sorry."
	expect_no_rcfile
}

case_interrupted_read() {
	# An interrupted read, or an interrupted wait for input after a read
	# that would block, is asked again, and the run ends as it would have.
	input "$one_in"
	for row in "read:error=EINTR:when=1" \
		"read:error=EAGAIN:when=1 poll:error=EINTR:when=1" \
		"read:error=EAGAIN:when=1 poll:error=EINTR:when=1..3"; do
		rm -f "$rcfile"
		set --
		for inject in $row; do
			set -- "$@" -e "inject=$inject"
		done
		# shellcheck disable=SC2094 # strace only watches the input
		strace_tool "$tmp/trace" -P "$tmp/in" "$@" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
		grep -q "^poll(.*EINTR.*(INJECTED)" "$tmp/trace" ||
			[ "${row#*poll}" = "$row" ] || fail "$row: no poll was interrupted"
		expect_one_entry
	done
}

# polls PID: process PID waits in poll(2) for its input.
polls() {
	grep -q poll "/proc/$1/wchan" 2>/dev/null
}

case_would_block() {
	# A non-blocking standard input whose writer pauses inside a word:
	# the tool waits for the rest of the word, which comes only once it
	# waits (polls) for it.
	printf 'OLD\n' >"$rcfile"
	need_python
	mkfifo "$tmp/fifo"
	exec 9<>"$tmp/fifo"
	# The entry's input, cut inside its word "NextWorkspace".
	cut_at=${up_in%%Workspace*}
	printf '%s' "$cut_at" >&9
	env HOME="$home" "$ZORVES_PYTHON" -c '
import os, sys
os.set_blocking(0, False)
os.execv(sys.argv[1], sys.argv[1:])' "$bin" <"$tmp/fifo" >"$tmp/out" 2>"$tmp/err" 9>&- &
	pid=$!
	wait_until "the tool to wait for the rest of the word" polls "$pid"
	printf '%s\nq\n' "${up_in#"$cut_at"}" >&9
	exec 9>&-
	wait "$pid"
	status=$?
	expect_one_entry
}

case_failed_poll() {
	# The first read ends inside "Raise" (the writer keeps the FIFO open
	# and sends no more); the next would block, and the wait for more
	# fails. The cut word must not be taken for an answer.
	need_strace
	printf 'OLD\n' >"$rcfile"
	mkfifo "$tmp/fifo"
	exec 9<>"$tmp/fifo"
	printf 'Up Control Rai' >&9
	# shellcheck disable=SC2094 # strace only watches the FIFO
	strace_tool /dev/null -P "$tmp/fifo" \
		-e inject=read:error=EAGAIN:when=2 -e inject=poll:error=ENOMEM \
		<"$tmp/fifo" >"$tmp/out" 2>"$tmp/err" 9>&-
	exec 9>&-
	expect_status 255
	libc_text ENOMEM
	expect_err_is "zorves: I couldn't read your answer ($libc); I wrote nothing, sorry."
	expect_rcfile 'OLD\n'
}

cli_main "$cases" "$@"
