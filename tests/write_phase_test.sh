#!/bin/sh
# shellcheck disable=SC2317 # the cases are called by name
# End-to-end cases of the built tool: the write phase under faults: each call of it failing, interrupted, or killed.
# write_phase_test.sh BINARY GOLDEN_DIR CASE runs one; write_phase_test.sh --list names them.
# What a case checks, and when it is skipped: cli_common.sh.

cases="
	full_disk
	no_reservation_eopnotsupp
	no_reservation_enosys
	sync_fails
	sync_fails_new_file
	directory_sync_fails
	device_sync_fails
	cut_back_fails
	look_after_lock_fails
	newline_bound
	file_size_limit
	interrupted_calls
	write_phase_sweep
	kill_between_calls
	kill_under_size_limit
	signal_look_fails
	after_whole_sweep
	short_writes
	fifo_slow_reader
"

# shellcheck source=cli_common.sh
. "$(dirname "$0")/cli_common.sh"

case_full_disk() {
	ln -s /dev/full "$rcfile"
	input "$one_in"
	tool HOME="$home"
	expect_status 255
	# The open worked, so the success message stands; the failure follows.
	expect_out one_entry
	expect_err "$rcfile"
}

no_reservation() {
	# A file system (or kernel) that cannot reserve room is written in
	# place, and the longer old file is still cut to the new lines.
	seq 1 1000 >"$rcfile"
	input "$one_in"
	traced "$rcfile" "fallocate:error=$(echo "${case#no_reservation_}" | tr '[:lower:]' '[:upper:]')"
	expect_one_entry
}

case_no_reservation_eopnotsupp() {
	no_reservation
}

case_no_reservation_enosys() {
	no_reservation
}

case_sync_fails() {
	seq 1 1000 >"$rcfile"
	input "$one_in"
	traced "$rcfile" 'fsync:error=EIO'
	expect_status 255
	expect_out one_entry
	libc_text EIO
	expect_err_is "zorves: I couldn't write all of $rcfile ($libc); it may be damaged now, sorry."
}

case_sync_fails_new_file() {
	input "$one_in"
	traced "$rcfile" 'fsync:error=EIO'
	expect_status 255
	libc_text EIO
	expect_err_is "zorves: I couldn't write $rcfile ($libc); I left it as it was, sorry."
	expect_no_rcfile
}

case_directory_sync_fails() {
	# A new file is whole only once its name is synced too; if the
	# directory cannot be synced, the file goes again.
	input "$one_in"
	traced "$home" 'fsync:error=EIO'
	expect_status 255
	libc_text EIO
	expect_err_is "zorves: I couldn't write $rcfile ($libc); I left it as it was, sorry."
	expect_no_rcfile
}

case_device_sync_fails() {
	# A device reached through a link that cannot sync for a real fault
	# (not by its nature) fails the run.
	ln -s /dev/null "$rcfile"
	input "$one_in"
	traced /dev/null 'fsync:error=EIO'
	expect_status 255
	expect_out one_entry
	libc_text EIO
	expect_err_is "zorves: I couldn't write all of $rcfile ($libc); it may be damaged now, sorry."
}

case_cut_back_fails() {
	# The first step fails before an old byte changes (the reservation, or
	# the write of the new lines over a longer old file, with room
	# reserved or not), and then the cut back to the old length fails too:
	# that cut only gives back room, so the old file is still whole, and
	# the run says so.
	need_strace
	input "$two_in"
	libc_text EIO
	for row in fallocate:EIO writev:EIO fallocate:EOPNOTSUPP,writev:EIO; do
		seq 1 100 >"$rcfile"
		cp "$rcfile" "$tmp/old"
		set -- -e inject=ftruncate:error=EIO
		for fault in $(echo "$row" | tr ',' ' '); do
			set -- "$@" -e "inject=${fault%:*}:error=${fault#*:}"
		done
		strace_tool "$tmp/trace" -P "$rcfile" "$@" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
		[ "$(grep -c '(INJECTED)' "$tmp/trace")" -ge 2 ] ||
			fail "$row: the faults did not all happen: $(grep INJECTED "$tmp/trace")"
		expect_status 255
		expect_err_is "zorves: I couldn't write $rcfile ($libc); I left it as it was, sorry."
		cmp -s "$tmp/old" "$rcfile" || fail "$row: not the old file"
	done
}

case_look_after_lock_fails() {
	# Once the run holds the lock it looks at what the path names, to be
	# sure that it locked that file. Each errno that look can give: a path
	# that names nothing now (ENOENT; ENOTDIR, a directory on the way
	# replaced by a file) has changed, and the run opens it again and
	# writes; any other leaves the run unable to tell which file it holds,
	# and it writes nothing. Over an old file and over none.
	need_strace
	input "$two_in"
	printf '%b' "$two" >"$tmp/new"
	for old in long none; do
		rm -f "$rcfile" "$tmp/old"
		[ "$old" = long ] && seq 1 100 >"$tmp/old"
		[ ! -e "$tmp/old" ] || cp "$tmp/old" "$rcfile"
		look=$(look_after_lock name)
		[ -n "$look" ] || fail "$old: no look at the path after the lock in a clean run"
		for errno_row in ENOENT:again ENOTDIR:again EACCES ELOOP ENOMEM EIO EOVERFLOW ENAMETOOLONG; do
			err=${errno_row%%:*}
			rm -f "$rcfile"
			[ ! -e "$tmp/old" ] || cp "$tmp/old" "$rcfile"
			strace_tool "$tmp/trace" -P "$rcfile" \
				-e "inject=${look%%:*}:error=$err:when=${look#*:}" \
				<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
			at="$old, $look $err"
			grep -q '(INJECTED)' "$tmp/trace" || fail "$at: the look never failed"
			if [ "$errno_row" = "$err" ]; then
				expect_told_left "$at" old:old
				continue
			fi
			[ "$status" -eq 0 ] || fail "$at: status $status: $(cat "$tmp/err")"
			expect_no_err
			cmp -s "$tmp/new" "$rcfile" || fail "$at: not the new lines"
		done
	done
}

case_newline_bound() {
	# One write covers an old file longer than the new lines with newlines,
	# up to (IOV_MAX - 1) blocks of 4096 bytes of them: killed at the cut,
	# the file holds the new lines and empty lines. One byte longer, and the
	# rest of the old file stays until the cut, as the manual says. Either
	# way a run that is not killed writes the new lines.
	need_strace
	input "$one_in"
	printf '%b' "$up" >"$tmp/new"
	size=$(wc -c <"$tmp/new")
	bound=$((1023 * 4096))
	for row in "$bound kill" "$bound none" "$((bound + 1)) kill" "$((bound + 1)) none"; do
		# shellcheck disable=SC2086 # the row's words
		set -- $row
		longer=$1
		# Lines of seven bytes: the end of the new lines falls inside one.
		yes oooooo | head -c "$((size + longer))" >"$rcfile"
		if [ "$2" = none ]; then
			tool HOME="$home"
			[ "$status" -eq 0 ] || fail "$row: status $status: $(cat "$tmp/err")"
			expect_no_err
			cmp -s "$tmp/new" "$rcfile" || fail "$row: not the new lines"
			continue
		fi
		if [ "$longer" -eq "$bound" ]; then
			{ cat "$tmp/new"; head -c "$longer" /dev/zero | tr '\0' '\n'; } >"$tmp/want"
		else
			{ cat "$tmp/new"; tail -c +"$((size + 1))" "$rcfile"; } >"$tmp/want"
		fi
		strace_tool /dev/null -P "$rcfile" -e inject=ftruncate:signal=KILL:when=1 \
			<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
		[ "$status" -eq 137 ] || fail "$row: not killed: status $status: $(cat "$tmp/err")"
		cmp -s "$tmp/want" "$rcfile" ||
			fail "$row: killed at the cut, the file holds: $(head -c 200 "$rcfile" | od -c | head -5)"
	done
}

case_file_size_limit() {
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
		libc_text EFBIG
		expect_err_is "zorves: I couldn't write $rcfile ($libc); I left it as it was, sorry."
		if [ "${row%:*}" = old ]; then
			expect_rcfile 'OLD\n'
		else
			expect_no_rcfile
		fi
	done
	# New lines of exactly the limit fit, and so do new lines over an old
	# file of exactly the limit. An old file longer than the limit cannot
	# be covered with newlines past it, nor cut there without cutting a
	# line in two: the run refuses before a byte changes, and says why.
	input "$two_in"
	size=$(printf '%b' "$two" | wc -c)
	seq 1 500 >"$tmp/long"
	for row in "exact $size none 0" "old_size $(wc -c <"$tmp/long") long 0" \
		"under_old 1024 long 255"; do
		# shellcheck disable=SC2086 # the row's words
		set -- $row
		rm -f "$rcfile"
		[ "$3" = long ] && cp "$tmp/long" "$rcfile"
		HOME="$home" prlimit --fsize="$2" "$bin" <"$tmp/in" >/dev/null 2>"$tmp/err"
		status=$?
		[ "$status" -eq "$4" ] || fail "$1: status $status: $(cat "$tmp/err")"
		if [ "$4" -eq 0 ]; then
			expect_no_err
			expect_rcfile "$two"
		else
			expect_err_is "zorves: $rcfile is longer than the file-size limit (ulimit -f) lets me write, so a kill could leave a line of it cut in two; I left it as it was, sorry."
			cmp -s "$tmp/long" "$rcfile" || fail "$1: not the old file"
		fi
	done
	# A limit that cannot be read refuses, and the message gives the
	# reason the call gave, not a limit that nobody set.
	# Only the tool's own look fails, not one that a sanitizer's runtime
	# makes before the first answer is read.
	need_strace
	strace_tool "$tmp/trace" -e trace=read,prlimit64,getrlimit \
		<"$tmp/in" >/dev/null 2>"$tmp/err"
	first=$(awk '/^read\(0,/ { reading = 1 }
		/^(prlimit64|getrlimit)\(/ { n++; if (reading && !first) first = n }
		END { print first }' "$tmp/trace")
	[ -n "$first" ] || fail "a clean run never looks at the limit: $(cat "$tmp/trace")"
	printf 'OLD\n' >"$rcfile"
	strace_tool "$tmp/trace" -e trace=prlimit64,getrlimit \
		-e "inject=prlimit64,getrlimit:error=EPERM:when=$first+" \
		<"$tmp/in" >/dev/null 2>"$tmp/err"
	grep -q 'INJECTED' "$tmp/trace" || fail "unreadable limit: the call never failed"
	expect_status 255
	libc_text EPERM
	expect_err_is "zorves: I couldn't write $rcfile ($libc); I left it as it was, sorry."
	expect_rcfile 'OLD\n'
}

case_interrupted_calls() {
	# Each call of the write phase that a signal interrupts is made again
	# where it can wait; an interrupted close has closed all the same,
	# after the sync. Every call the clean run makes is interrupted in
	# turn: one that cannot wait may instead fail the run, told as any
	# other failure is, with the file as the message says.
	need_strace
	input "$two_in"
	printf '%b' "$two" >"$tmp/new"
	seq 1 100 >"$rcfile"
	cp "$rcfile" "$tmp/old"
	sweep_rows
	[ "$clean_status" -eq 0 ] || fail "clean run: status $clean_status"
	runs=0
	tally=""
	for row in $rows; do
		seq 1 100 >"$rcfile"
		# shellcheck disable=SC2046 # one argument a line
		strace_tool "$tmp/trace" $(sweep_filter) -e "inject=${row%%:*}:error=EINTR:when=${row#*:}" \
			<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
		fired "$row" "$tmp/trace" EINTR || fail "$row: the call was never interrupted"
		runs=$((runs + 1))
		if [ "$status" -eq 0 ] || may_block "${row%%:*}"; then
			[ "$status" -eq 0 ] || fail "interrupted $row: status $status: $(cat "$tmp/err")"
			expect_no_err
			expect_rcfile "$two"
			tally="$tally again"
			continue
		fi
		expect_told_left "interrupted $row" old:old new:new
		tally="$tally told_$state"
	done
	[ "$runs" -gt 0 ] || fail "no call was interrupted"
	echo "$runs runs:$(echo "$tally" | tr ' ' '\n' | grep . | sort | uniq -c | tr -s ' \n' ' ')"
}

case_write_phase_sweep() {
	# Each call of the write phase on the rc file or its directory fails
	# in turn, each time it is made, over an old file longer than the new
	# text, a shorter one, none, and a longer one on a file system that
	# cannot reserve room. After each run: status 255 and one message; the
	# file is the old one, the whole lines it names, or at least all the
	# new lines where it says that it may be damaged. (Once the file is
	# synced, a fault cannot lose its lines: the run may end well.)
	need_strace
	input "$two_in"
	printf '%b' "$two" >"$tmp/new"
	runs=0
	calls=0
	tally=""
	for old in long short none unreserved; do
		rm -f "$rcfile"
		case $old in
		long | unreserved) seq 1 100 >"$rcfile" ;;
		short) printf 'OLD\n' >"$rcfile" ;;
		esac
		if [ "$old" = unreserved ]; then
			sweep_rows -e inject=fallocate:error=EOPNOTSUPP
		else
			sweep_rows
		fi
		[ "$clean_status" -eq 0 ] || fail "$old: clean run: status $clean_status"
		late=$(after_sync)
		for row in $rows; do
			calls=$((calls + 1))
			call=${row%%:*}
			rm -f "$rcfile" "$tmp/old"
			case $old in
			long | unreserved) seq 1 100 >"$rcfile" ;;
			short) printf 'OLD\n' >"$rcfile" ;;
			esac
			[ -e "$rcfile" ] && cp "$rcfile" "$tmp/old"
			set -- -e "inject=$call:error=EIO:when=${row#*:}"
			[ "$old" = unreserved ] && [ "$call" != fallocate ] &&
				set -- "$@" -e inject=fallocate:error=EOPNOTSUPP
			# shellcheck disable=SC2046 # one argument a line
			strace_tool "$tmp/trace" $(sweep_filter) "$@" \
				<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
			at="$old, $row"
			fired "$row" "$tmp/trace" EIO || fail "$at: the call never failed"
			runs=$((runs + 1))
			if [ "$status" -eq 0 ] && echo "$late" | grep -qxF "$row"; then
				[ ! -s "$tmp/err" ] || fail "$at: $(cat "$tmp/err")"
				cmp -s "$tmp/new" "$rcfile" || fail "$at: not the new lines"
				tally="$tally new_after_sync"
				continue
			fi
			# A look at the open file (fstat, or newfstatat on its
			# descriptor) that cannot answer may be taken the safe way: a
			# file this run made is then kept as if it were old. And a C
			# library that opens with O_CLOEXEC and then sets the flag again
			# (musl) passes on no failure of that second step. Either way
			# the run must still end with the new lines, all of the rest
			# having gone well. A look at what the path names that cannot
			# answer leaves the run unable to tell which file it wrote: never
			# a success.
			if [ "$status" -eq 0 ] && { { expr "$call" : '.*stat' >/dev/null &&
				! grep "(INJECTED)" "$tmp/trace" | grep -qF "\"$rcfile\""; } ||
				grep -q 'F_SETFD.*(INJECTED)' "$tmp/trace"; }; then
				[ ! -s "$tmp/err" ] || fail "$at: $(cat "$tmp/err")"
				cmp -s "$tmp/new" "$rcfile" || fail "$at: not the new lines"
				# A name the run made is synced with its directory all the
				# same: the file's sync and the directory's.
				[ -e "$tmp/old" ] || [ "$(grep -c 'fsync(' "$tmp/trace")" -ge 2 ] ||
					fail "$at: the name it made was not synced"
				tally="$tally new_after_look"
				continue
			fi
			# Damaged: at least all the new lines are there. A file the run
			# made that a failed look cannot vouch for stays, empty.
			expect_told_left "$at" old:old more:new more:more new:new made:empty
			tally="$tally $(told "$tmp/err")_$state"
		done
	done
	[ "$runs" -eq "$calls" ] || fail "$runs faults for $calls calls"
	echo "$runs runs:$(echo "$tally" | tr ' ' '\n' | grep . | sort | uniq -c | tr -s ' \n' ' ')"
}

case_kill_between_calls() {
	# SIGKILL cannot be held. Killed on entry to each call of the write
	# phase, each time it is made, over no old file, a shorter and a
	# longer one, with and without reservation: the file holds whole lines
	# only, each an old line, a new line or empty.
	need_strace
	input "$two_in"
	printf '%b' "$two" >"$tmp/new"
	runs=0
	killed=0
	for old in none short long short_unreserved long_unreserved; do
		rm -f "$rcfile"
		case $old in
		short*) old_lines 1 >"$rcfile" ;;
		long*) old_lines 30 >"$rcfile" ;;
		esac
		case $old in
		*_unreserved) sweep_rows -e inject=fallocate:error=EOPNOTSUPP ;;
		*) sweep_rows ;;
		esac
		[ "$clean_status" -eq 0 ] || fail "$old: clean run: status $clean_status"
		for row in $rows; do
			call=${row%%:*}
			rm -f "$rcfile"
			case $old in
			short*) old_lines 1 >"$rcfile" ;;
			long*) old_lines 30 >"$rcfile" ;;
			esac
			: >"$tmp/old"
			[ -e "$rcfile" ] && cp "$rcfile" "$tmp/old"
			set -- -e "inject=$call:signal=KILL:when=${row#*:}"
			case $old in
			*_unreserved) [ "$call" != fallocate ] &&
				set -- "$@" -e inject=fallocate:error=EOPNOTSUPP ;;
			esac
			# shellcheck disable=SC2046 # one argument a line
			strace_tool /dev/null $(sweep_filter) "$@" \
				<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
			at="$old, $row"
			runs=$((runs + 1))
			# strace dies of the signal that killed the tool.
			[ "$status" -eq 137 ] || fail "$at: not killed: status $status: $(cat "$tmp/err")"
			killed=$((killed + 1))
			[ -e "$rcfile" ] || continue
			[ ! -s "$rcfile" ] || [ "$(tail -c 1 "$rcfile" | od -An -c | tr -d ' ')" = '\n' ] ||
				fail "$at: the last line is cut: $(tail -c 80 "$rcfile")"
			{ cat "$tmp/old" "$tmp/new"; echo; } >"$tmp/allowed"
			if grep -vxF -f "$tmp/allowed" "$rcfile" >"$tmp/stray"; then
				fail "$at: a line neither old nor new: $(head -c 200 "$tmp/stray")"
			fi
		done
	done
	echo "$runs runs, $killed killed inside the write phase"
	[ "$killed" -eq "$runs" ] || fail "$killed kills for $runs calls"
}

case_kill_under_size_limit() {
	# SIGKILL on entry to each call of the write phase, each time it is
	# made, under a file-size limit below the new lines, between the new
	# and the old size, and of exactly the old size, over a longer old
	# file with and without reservation: the file holds whole lines only,
	# each an old line, a new line or empty; and where the run refuses,
	# the old file, byte for byte.
	need_strace
	command -v prlimit >/dev/null || skip "prlimit (util-linux) is missing"
	input "$two_in"
	printf '%b' "$two" >"$tmp/new"
	old_lines 30 >"$tmp/old"
	old_size=$(wc -c <"$tmp/old")
	tool_bin=$bin
	bin=$tmp/limited
	runs=0
	tally=""
	for row in "below 100 old" "between $((old_size / 2 + 7)) old" \
		"old_size $old_size whole"; do
		# shellcheck disable=SC2086 # the row's words
		set -- $row
		limit=$2 want=$3
		# The transcript and the message go to a device: the limit would
		# stop them in a file.
		printf '#!/bin/sh\nexec prlimit --fsize=%s "%s" >/dev/null 2>&1\n' \
			"$limit" "$tool_bin" >"$bin"
		chmod +x "$bin"
		for room in reserved unreserved; do
			set --
			[ "$room" = reserved ] || set -- -e inject=fallocate:error=EOPNOTSUPP
			cp "$tmp/old" "$rcfile"
			sweep_rows "$@"
			case $want in
			old) [ "$clean_status" -eq 255 ] || fail "$row: clean run: status $clean_status" ;;
			whole) [ "$clean_status" -eq 0 ] || fail "$row: clean run: status $clean_status" ;;
			esac
			for call in $rows; do
				cp "$tmp/old" "$rcfile"
				set -- -e "inject=${call%%:*}:signal=KILL:when=${call#*:}"
				[ "$room" = reserved ] || [ "${call%%:*}" = fallocate ] ||
					set -- "$@" -e inject=fallocate:error=EOPNOTSUPP
				# shellcheck disable=SC2046 # one argument a line
				strace_tool /dev/null $(sweep_filter) "$@" \
					<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
				at="$row, $room, $call"
				runs=$((runs + 1))
				[ "$status" -eq 137 ] || fail "$at: not killed: status $status: $(cat "$tmp/err")"
				if [ "$want" = old ]; then
					cmp -s "$tmp/old" "$rcfile" || fail "$at: not the old file"
					tally="$tally old"
					continue
				fi
				[ ! -s "$rcfile" ] || [ "$(tail -c 1 "$rcfile" | od -An -c | tr -d ' ')" = '\n' ] ||
					fail "$at: the last line is cut: $(tail -c 80 "$rcfile")"
				{ cat "$tmp/old" "$tmp/new"; echo; } >"$tmp/allowed"
				if grep -vxF -f "$tmp/allowed" "$rcfile" >"$tmp/stray"; then
					fail "$at: a line neither old nor new: $(head -c 200 "$tmp/stray")"
				fi
				tally="$tally whole"
			done
		done
	done
	bin=$tool_bin
	echo "$runs runs:$(echo "$tally" | tr ' ' '\n' | grep . | sort | uniq -c | tr -s ' \n' ' ')"
}

case_signal_look_fails() {
	# When the kernel cannot say which signals wait (every look at them
	# fails), the run goes on as if none did: with no signal, the new
	# lines and status 0; with SIGTERM sent before the first old byte
	# changes, which a look that works would have ended the run on with
	# the old file, the new lines, whole, and then the signal.
	need_strace
	input "$two_in"
	for row in "none 0" "fallocate:signal=TERM:when=1 143"; do
		seq 1 100 >"$rcfile"
		set -- -e inject=rt_sigpending:error=EFAULT
		[ "${row% *}" = none ] || set -- "$@" -e "inject=${row% *}"
		strace_tool "$tmp/trace" -e trace=rt_sigpending,fallocate "$@" \
			<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
		grep -q '^rt_sigpending(.*INJECTED' "$tmp/trace" || fail "$row: the look never failed"
		[ "$status" -eq "${row#* }" ] || fail "$row: status $status: $(cat "$tmp/err")"
		expect_no_err
		expect_rcfile "$two"
	done
}

case_after_whole_sweep() {
	# Each call made once the file holds the new lines fails in turn with
	# each errno it can return: the file's sync, the open and the sync of
	# the directory of a file the run made, the close, the last look at
	# what the path names, and the sync of a device at the path. An errno
	# marked :ok means that the step cannot be taken, and nothing is lost
	# by that: the directory cannot be opened, a directory or a device
	# that cannot be synced at all; the run must end well. One marked :any
	# may end either way. Any other failure must fail the run: a regular
	# file, or a name, that was not synced is not known to be on disk.
	# A failed run is told, and the message agrees with the file.
	need_strace
	input "$two_in"
	printf '%b' "$two" >"$tmp/new"
	# The calls by the names that a clean run shows (another C library
	# opens and looks with other calls): the one that opens the directory,
	# and the last that looks at the path.
	env HOME="$home" strace -o "$tmp/trace" -P "$rcfile" -P "$home" "$bin" \
		<"$tmp/in" >"$tmp/out" 2>"$tmp/err"
	open_call=$(sed -n "s|^\([a-z0-9_]*\)(.*\"$home\".*O_DIRECTORY.*|\1|p" "$tmp/trace" | tail -1)
	look_call=$(sed -n "s|^\([a-z0-9_]*stat[a-z0-9_]*\)(.*\"$rcfile\".*|\1|p" "$tmp/trace" | tail -1)
	[ -n "$open_call" ] || fail "a clean run opens no directory: $(cat "$tmp/trace")"
	[ -n "$look_call" ] || fail "a clean run never looks at the path: $(cat "$tmp/trace")"
	rm -f "$rcfile"
	runs=0
	tally=""
	for old in none long device; do
		for row in \
			"$rcfile fsync 1 EIO ENOSPC EDQUOT EROFS EINVAL EOPNOTSUPP EBADF" \
			"$home $open_call 1 EACCES:ok EPERM:ok ENOENT:ok EMFILE:ok ENFILE:ok ENOMEM:ok ELOOP:ok ENOTDIR:ok EIO:ok" \
			"$home fsync 1 EIO ENOSPC EDQUOT EROFS EINVAL:ok EOPNOTSUPP:ok EBADF" \
			"$rcfile close 1 EIO:any ENOSPC:any EDQUOT:any EBADF:any" \
			"$rcfile $look_call last EACCES ENOENT ENOTDIR ELOOP ENOMEM EIO EOVERFLOW ENAMETOOLONG" \
			"/dev/null fsync 1 EINVAL:ok EROFS:ok EOPNOTSUPP:ok EIO ENOSPC EDQUOT"; do
			# shellcheck disable=SC2086 # the row's words
			set -- $row
			on=$1 call=$2 when=$3
			shift 3
			# The directory is opened and synced only for a file the run
			# made; the device's row is the device's alone.
			case $old:$on in
			long:"$home" | device:"$home" | device:"$rcfile") continue ;;
			none:/dev/null | long:/dev/null) continue ;;
			esac
			for errno_row in "$@"; do
				err=${errno_row%%:*}
				verdict=${errno_row#"$err"}
				rm -f "$rcfile" "$tmp/old"
				[ "$old" = long ] && seq 1 100 >"$rcfile" && cp "$rcfile" "$tmp/old"
				[ "$old" = device ] && ln -s /dev/null "$rcfile"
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
					[ -n "$verdict" ] || fail "$at: success, though the step failed"
					[ ! -s "$tmp/err" ] || fail "$at: $(cat "$tmp/err")"
					[ "$old" = device ] || cmp -s "$tmp/new" "$rcfile" ||
						fail "$at: status 0 without the new lines"
					tally="$tally written"
					continue
				fi
				[ "$verdict" != :ok ] || fail "$at: failed, though nothing was lost: $(cat "$tmp/err")"
				if [ "$old" = device ]; then
					# A device keeps no bytes to look at: the message says
					# that the lines may not have arrived.
					[ "$status" -eq 255 ] || fail "$at: status $status"
					expect_one_message "$at"
					[ "$(told)" = more ] || fail "$at: $(cat "$tmp/err")"
					tally="$tally device"
					continue
				fi
				# Once the lines are whole, whatever the message says the
				# file holds, it holds exactly the old file or the new lines.
				expect_told_left "$at" old:old more:new new:new replaced:new
				tally="$tally $state"
			done
		done
	done
	echo "$runs runs:$(echo "$tally" | tr ' ' '\n' | grep . | sort | uniq -c | tr -s ' \n' ' ')"
}

case_short_writes() {
	# A write that puts in only part of what it was given (a disk filling
	# up, a device), and then the next one goes on, fails, or puts in
	# nothing: the rest follows exactly where the part ended; a write
	# that stops for good leaves the whole lines before the stop, and the
	# message says how many, or the old file where the run made it. To a
	# FIFO, which has no end to cut, exactly the new lines go. Where the cut
	# to the whole lines fails too (strace), a cut line may be left, and
	# the message says that the file may be damaged.
	short_writes_library
	input "$two_in"
	one=$(printf '%b' "$up" | wc -c)
	for row in \
		"long 10 go 0 new" \
		"long $one go 0 new" \
		"long 30 fail 255 empty:ENOSPC" \
		"long $((one + 5)) fail 255 one:ENOSPC" \
		"long $((one + 5)) zero 255 one:EIO" \
		"long 10 zero 255 empty:EIO" \
		"none 30 fail 255 old:ENOSPC" \
		"long $((one + 5)) fail 255 damaged:ENOSPC cut_fails" \
		"fifo 10 go 0 new" \
		"fifo $one go 0 new"; do
		# shellcheck disable=SC2086 # the row's words
		set -- $row
		old=$1 at=$2 then=$3 want=$4 left=${5%%:*} why=${5#*:} cut=${6:-}
		case $why in
		ENOSPC) why="No space left on device" ;;
		EIO) why="Input/output error" ;;
		esac
		row="$old, cut at $at, then $then"
		set -- ZORVES_SHORT_AT="$at" ZORVES_SHORT_THEN="$then" \
			LD_PRELOAD="$short_lib" ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0
		rm -f "$rcfile"
		[ "$old" = long ] && old_lines 30 >"$rcfile"
		if [ "$old" = fifo ]; then
			fifo_reader "$tmp/got" 65536 "$@"
		elif [ -n "$cut" ]; then
			cp "$rcfile" "$tmp/old"
			# The library goes into the tool alone, not into strace.
			strace_tool "$tmp/trace" -P "$rcfile" -e inject=ftruncate:error=EIO \
				-E "$1" -E "$2" -E "$3" -E "$4" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
			grep -q '^ftruncate(.*(INJECTED)' "$tmp/trace" || fail "$row: the cut never failed"
			cp "$rcfile" "$tmp/got"
		else
			tool HOME="$home" "$@"
			cp "$rcfile" "$tmp/got" 2>/dev/null || : >"$tmp/got"
		fi
		[ "$status" -eq "$want" ] || fail "$row: status $status: $(cat "$tmp/err")"
		case $left in
		new) printf '%b' "$two" >"$tmp/want" ;;
		one) printf '%b' "$up" >"$tmp/want" ;;
		damaged) { printf '%b' "$two" | head -c "$at"; tail -c +"$((at + 1))" "$tmp/old"; } >"$tmp/want" ;;
		*) : >"$tmp/want" ;;
		esac
		cmp -s "$tmp/want" "$tmp/got" || fail "$row: the file holds: $(head -c 300 "$tmp/got")"
		case $left in
		new) : >"$tmp/want" ;;
		empty) echo "zorves: I couldn't write all of $rcfile ($why); it is empty now, sorry." >"$tmp/want" ;;
		one) echo "zorves: I couldn't write all of $rcfile ($why); it holds the first 1 of your 2 entries now, sorry." >"$tmp/want" ;;
		damaged) echo "zorves: I couldn't write all of $rcfile ($why); it may be damaged now, sorry." >"$tmp/want" ;;
		old) echo "zorves: I couldn't write $rcfile ($why); I left it as it was, sorry." >"$tmp/want" ;;
		esac
		cmp -s "$tmp/want" "$tmp/err" || fail "$row: stderr: $(cat "$tmp/err")"
		[ "$old" != none ] || expect_no_rcfile
	done
}

case_fifo_slow_reader() {
	# A FIFO whose reader takes a one-page pipe and reads only once it is
	# full: the write waits for it, and the reader gets every line.
	big_input
	fifo_reader "$tmp/got" 4096
	expect_status 0
	expect_no_err
	big_lines 20 >"$tmp/want"
	cmp -s "$tmp/want" "$tmp/got" ||
		fail "the reader got $(wc -c <"$tmp/got") of $(wc -c <"$tmp/want") bytes, or not the lines"
}

cli_main "$cases" "$@"
