# Shared by the sweeps (sweep_*_test.sh), which source it after
# cli_common.sh.
#
# A sweep runs one case cleanly under strace, takes its rows from that
# trace (every call the tool makes itself, by the names and counts that
# strace shows for this binary, so that another C library needs no
# edit), and runs the case again once for each row, with the row's fault,
# signal or stop at that call. A row whose fault never happens fails the
# case, so that none passes unchecked. Each run is judged by the bytes of
# the file and the exit status: the old file byte for byte, exactly the
# new lines, or (where a message says so) the first whole new lines; the
# status 0 for the new lines and 255 otherwise. Each sweep ends by
# printing its tally, e.g. "42 rows: 20 old, 18 new, 4 told".
# shellcheck shell=sh disable=SC2034,SC2154 # cli_common.sh sets $home, $tmp...

# own_calls TRACE: every call that the tool makes itself in TRACE, one
# "NAME:N" a line, N counting that call from the trace's start (so that
# strace's when=N picks it in a run traced the same way): from its first
# look at a standard stream or at its home directory on, after its
# program was started (the last execve). The calls before are the
# loader's and the C library's start (and a sanitizer's), and a
# starter's such as prlimit's. In a sanitized build the runtime's own
# calls for its memory and stacks are left out: they are not the tool's.
own_calls() {
	sanitized=0
	grep -q __asan_init "$bin" && sanitized=1
	awk -v home="\"$home" -v sanitized="$sanitized" '
	{ sub(/^[0-9]+ +/, "") }
	/^[a-z0-9_]+\(/ {
		name = $0
		sub(/\(.*/, "", name)
		++seen[name]
		if (name == "execve")
			own = 0
		else if (!own && (index($0, home) ||
			$0 ~ /^(read|readv|write|writev|fstat|newfstatat|statx|ioctl|fcntl|fcntl64|poll|ppoll)\([012][,)]/))
			own = 1
		if (sanitized && name ~ /^(mmap|munmap|mremap|mprotect|madvise|brk|sigaltstack|sched_yield|getpid|gettid)$/)
			next
		if (own && name != "exit_group" && name != "exit")
			print name ":" seen[name]
	}' "$1"
}

# phase_rows TRACE: of own_calls, those after the last read of the
# answers: the write phase, where a second writer or a signal can matter.
phase_rows() {
	last=$(own_calls "$1" | grep -n '^read:' | tail -n 1 | cut -d: -f1)
	own_calls "$1" | tail -n "+$((${last:-0} + 1))"
}

# call_errors CALL: the errors that CALL can return on this tool's
# arguments (its manual page's list, less those only a wrong pointer or
# flag gives). A call whose every error needs a wrong argument gets the
# one such error, so that the sweep still fails it once. A call not
# named here fails the sweep: a new call must be thought about.
call_errors() {
	case $1 in
	read | readv) echo EIO EINTR EAGAIN ;;
	write | writev | pwrite64 | pwritev) echo EIO ENOSPC EDQUOT EFBIG EPIPE EAGAIN EINTR ;;
	open | openat) echo EACCES ENOENT EMFILE ENFILE ENOSPC EDQUOT EROFS EINTR EIO ENOMEM ELOOP ENXIO ;;
	stat | lstat | fstat | newfstatat | fstatat64 | statx) echo EACCES ENOENT ENOMEM EIO EOVERFLOW ;;
	access | faccessat | faccessat2) echo EACCES EROFS ETXTBSY ENOENT ENOMEM EIO ;;
	# (EWOULDBLOCK, which strace names EAGAIN.)
	flock) echo EAGAIN EINTR ENOLCK ;;
	fcntl | fcntl64) echo EINTR ENOLCK EINVAL ;;
	fallocate) echo EOPNOTSUPP ENOSYS ENOSPC EDQUOT EFBIG EIO EINTR EPERM ;;
	ftruncate) echo EIO EINTR EFBIG EPERM EROFS ;;
	fsync | fdatasync) echo EIO ENOSPC EDQUOT EROFS EINVAL EINTR ;;
	close) echo EIO EINTR ENOSPC EDQUOT ;;
	poll | ppoll) echo EINTR ENOMEM ;;
	ioctl) echo EIO EINTR ENOTTY ;;
	prlimit64 | getrlimit | ugetrlimit) echo EPERM EINVAL ;;
	unlink | unlinkat) echo EACCES EBUSY EIO EPERM EROFS ENOENT ;;
	getrandom) echo EAGAIN EINTR ENOSYS ;;
	nanosleep | clock_nanosleep) echo EINTR ;;
	rt_sigtimedwait) echo EAGAIN EINTR ;;
	rt_sigprocmask | rt_sigaction | rt_sigpending) echo EINVAL ;;
	lseek | _llseek) echo EINVAL ESPIPE ;;
	mmap | munmap | mremap | mprotect) echo ENOMEM ;;
	# The kernel's brk has no error return: it fails by leaving the break
	# where it was, which strace cannot make it do.
	brk) ;;
	# Calls that cannot fail.
	# (getpgid of the caller itself, as musl asks for its group.)
	getpgrp | getpgid | getpid | getppid | gettid | getuid | geteuid | getgid | getegid) ;;
	*) return 1 ;;
	esac
}

# sweep_old KIND: puts the old file of KIND at the path (none, short:
# shorter than the new lines, long: longer) and keeps a copy in $tmp/old.
# Each kind is made once, and copied for each row.
sweep_old() {
	rm -f "$rcfile" "$tmp/old"
	[ "$1" != none ] || return 0
	if [ ! -e "$tmp/old.$1" ]; then
		case $1 in
		short) old_lines 1 ;;
		long) old_lines 30 ;;
		*) fail "no old file of kind $1" ;;
		esac >"$tmp/old.$1"
	fi
	cp "$tmp/old.$1" "$tmp/old"
	cp "$tmp/old.$1" "$rcfile"
}

# file_left FILE: what FILE holds, in a word: none (no file), old (the old
# file, $tmp/old, byte for byte), new (exactly the new lines, $tmp/new),
# lines (the first whole new lines, fewer than all, and nothing else; an
# empty file too), over (all the new lines, then only empty lines or
# whole old lines), or cut (anything else: a line cut in two, a stray
# byte).
file_left() {
	if [ ! -e "$1" ] && [ ! -L "$1" ]; then
		echo none
	elif [ -e "$tmp/old" ] && cmp -s "$tmp/old" "$1"; then
		echo old
	elif cmp -s "$tmp/new" "$1"; then
		echo new
	else
		awk -v newf="$tmp/new" -v oldf="$tmp/old" '
		BEGIN {
			while ((getline l < newf) > 0) want[++n] = l
			while ((getline l < oldf) > 0) olds[l] = 1
		}
		{ got[++m] = $0 }
		END {
			# A last line without its newline is cut.
			if (m > 0 && cut) { print "cut"; exit }
			for (i = 1; i <= m && i <= n; i++)
				if (got[i] != want[i]) { print "cut"; exit }
			if (m < n) { print "lines"; exit }
			for (i = n + 1; i <= m; i++)
				if (got[i] != "" && !(got[i] in olds)) { print "cut"; exit }
			print "over"
		}' cut="$(ends_cut "$1")" "$1"
	fi
}

# ends_cut FILE: 1 if FILE's last byte is not a newline.
ends_cut() {
	if [ -s "$1" ] && [ "$(tail -c 1 "$1" | od -An -c | tr -d ' ')" != '\n' ]; then
		echo 1
	else
		echo 0
	fi
}

# said_kept ERR: the message on ERR says the file was left as it was
# (cli_common.sh's told, the one place that reads the messages' words).
said_kept() {
	[ "$(told "$1")" = old ]
}

# judge AT STATUS LEFT ERR [STREAM]: the run's status and its message
# (the last line of ERR, which holds all the tool said on standard error)
# are true about what it left (file_left's word). 0: the new lines; 255:
# the old file, with a message that says so or says nothing of the file
# (a failed read), or other whole lines, with one that does not say the
# file was kept; and no other status. STREAM set: the fault was on standard error, so the
# message may be missing. Prints the verdict: old, new or told.
judge() {
	j_at=$1 j_status=$2 j_left=$3 j_err=$4 j_quiet=${5:-}
	case $j_status:$j_left in
	0:new)
		! said_kept "$j_err" || fail "$j_at: status 0 and the new lines, but it says: $(tail -n 1 "$j_err")"
		echo new
		;;
	0:*) fail "$j_at: status 0, but the file is $j_left: $(head -c 300 "$rcfile" 2>&1)" ;;
	255:old | 255:none)
		[ "$j_left" = old ] || [ ! -e "$tmp/old" ] || fail "$j_at: the old file was removed"
		if [ -z "$j_quiet" ] || grep -q '^zorves: ' "$j_err"; then
			grep -q '^zorves: ' "$j_err" || fail "$j_at: status 255, and no message"
			case $(told "$j_err") in
			'' | old) ;;
			*) fail "$j_at: status 255 and the old file, but it says: $(cat "$j_err")" ;;
			esac
		fi
		echo old
		;;
	255:new | 255:lines | 255:over)
		if [ -z "$j_quiet" ] || grep -q '^zorves: ' "$j_err"; then
			grep -q '^zorves: ' "$j_err" || fail "$j_at: status 255 and a changed file ($j_left), told nothing"
			! said_kept "$j_err" ||
				fail "$j_at: the file is $j_left, but it says: $(tail -n 1 "$j_err")"
		fi
		echo told
		;;
	*:cut) fail "$j_at: status $j_status, a line cut in two: $(tail -c 120 "$rcfile")" ;;
	*) fail "$j_at: status $j_status, the file $j_left: $(cat "$j_err")" ;;
	esac
}

# row VERDICT-COMMAND...: runs a row's check, which prints the row's
# verdict or fails (in a subshell: the sweep goes on, so that it names
# every row that fails), and counts the row under its verdict.
row() {
	if verdict=$("$@"); then
		tally="$tally $verdict"
	else
		tally="$tally FAILED"
	fi
}

# tally_print ROWS: prints "ROWS rows: 3 new, 2 old..." for the sweep, and
# fails it if a row failed.
tally_print() {
	echo "$1 rows:$(echo "$tally" | tr ' ' '\n' | grep . | sort | uniq -c |
		awk '{ printf "%s %d %s", sep, $1, $2; sep = "," }')"
	case $tally in
	*FAILED*) fail "rows failed: see above" ;;
	esac
}

# row_fired AT ROW TRACE WHAT: the row's fault (WHAT, e.g. EIO) shows in
# TRACE; a row whose fault never happened is counted as failed.
row_fired() {
	fired "$2" "$3" "$4" && return 0
	echo "FAIL: $case: $1: the call never failed" >&2
	tally="$tally FAILED"
	return 1
}
