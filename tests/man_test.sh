#!/bin/sh
# man_test.sh PAGE: the manual page formats with no warning at all.
out=$(groff -man -ww -z "$1" 2>&1)
status=$?
if [ "$status" -ne 0 ] || [ -n "$out" ]; then
	echo "FAIL: groff -man -ww -z $1 (status $status):" >&2
	echo "$out" >&2
	exit 1
fi
