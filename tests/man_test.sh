#!/bin/sh
# man_test.sh PAGE: the manual page formats with no warning at all, under
# groff and, where it is installed, mandoc's lint. Without groff the check
# is skipped, except under ZORVES_TEST_STRICT=1 (CI), which installs both.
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
