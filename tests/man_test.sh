#!/bin/sh
# man_test.sh PAGE: the manual page formats with no warning at all, under
# groff and, where it is installed, mandoc's lint; and it states what the
# end-to-end cases show the tool does, where a user would look for it.
# Without groff the check is skipped, except under ZORVES_TEST_STRICT=1
# (CI), which installs both.
page=$1
if ! command -v groff >/dev/null; then
	[ "${ZORVES_TEST_STRICT:-0}" = 0 ] || { echo "FAIL: groff is not installed" >&2; exit 1; }
	echo "SKIP: install Debian's groff-base to check the manual page"
	exit 77
fi
check() {
	out=$("$@" 2>&1)
	status=$?
	if [ "$status" -ne 0 ] || [ -n "$out" ]; then
		echo "FAIL: $* (status $status):" >&2
		echo "$out" >&2
		exit 1
	fi
}
check groff -man -ww -z "$page"
if command -v mandoc >/dev/null; then
	check mandoc -T lint -W warning "$page"
elif [ "${ZORVES_TEST_STRICT:-0}" != 0 ]; then
	echo "FAIL: mandoc is not installed" >&2
	exit 1
fi

# The page as a reader sees it, on one line, hyphens and all.
text=$(groff -man -Tascii -P-c -rLL=1000n "$page" 2>/dev/null |
	sed 's/.\x08//g' | tr -s ' \n' '  ')
for statement in \
	"cannot be written at that moment" \
	"at most 4095 bytes on one line" \
	"Answers given beyond the 20th entry" \
	"that the end of input ends, rather than white space" \
	"SIGPIPE ends the tool instead, with status 141, no message" \
	"the tool writes no message at all" \
	"at most 119 bytes long" \
	"every signal that can be held" \
	"when the old file is longer than the limit" \
	"that the name still stands for that file" \
	"the file holds whole lines only"; do
	case $text in
	*"$statement"*) ;;
	*)
		echo "FAIL: the manual does not say: $statement" >&2
		exit 1
		;;
	esac
done
