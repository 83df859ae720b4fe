#!/bin/sh
# Measures a scripted 20-entry session of zorves-setup against cat(1) on
# the same input: instructions under callgrind (stable on a busy machine)
# and peak resident memory under /usr/bin/time -v (least of five runs),
# in the C locale and in C.UTF-8. The locale matters to cat, which loads
# it at start-up; the tool never does.
# The static build against musl, when given or found, is measured in the
# same run and shown beside them.
# Usage: bench/bench.sh [BINARY [STATIC]]
#   (defaults: build/zorves-setup, and build-static/zorves-setup if built)
# It reports; it never fails on a figure.

set -eu
bin=${1:-build/zorves-setup}
static=${2:-build-static/zorves-setup}
[ -x "$static" ] || static=""
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/home"

for i in $(seq 1 20); do
	printf 'F%s Control Workspace%s\n' "$i" "$(((i - 1) % 4 + 1))"
done >"$tmp/in"

# instructions CMD...: instructions of one run of CMD on the input.
instructions() {
	HOME=$tmp/home valgrind --tool=callgrind \
		--callgrind-out-file="$tmp/callgrind.out" "$@" \
		<"$tmp/in" >/dev/null 2>"$tmp/vg"
	sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$tmp/vg"
}

# peak_kb CMD...: the least peak resident set of five runs, in KiB.
peak_kb() {
	for _ in 1 2 3 4 5; do
		HOME=$tmp/home /usr/bin/time -v "$@" <"$tmp/in" \
			>/dev/null 2>"$tmp/time"
		sed -n 's/.*Maximum resident set size (kbytes): *//p' "$tmp/time"
	done | sort -n | head -1
}

# report LOCALE: one table for the two programs under LC_ALL=LOCALE.
report() {
	export LC_ALL="$1"
	tool_ir=$(instructions "$bin")
	cat_ir=$(instructions cat)
	tool_kb=$(peak_kb "$bin")
	cat_kb=$(peak_kb cat)
	printf '\nLC_ALL=%s\n' "$1"
	printf '%-14s %14s %14s\n' "" instructions "peak RSS KiB"
	printf '%-14s %14s %14s\n' zorves-setup "$tool_ir" "$tool_kb"
	printf '%-14s %14s %14s\n' cat "$cat_ir" "$cat_kb"
	awk -v a="$tool_ir" -v b="$cat_ir" -v c="$tool_kb" -v d="$cat_kb" 'BEGIN {
		printf "%-14s %14.2f %14.2f\n", "ratio", a / b, c / d
	}'
	[ -n "$static" ] || return 0
	static_ir=$(instructions "$static")
	static_kb=$(peak_kb "$static")
	printf '%-14s %14s %14s\n' static "$static_ir" "$static_kb"
	awk -v a="$static_ir" -v b="$cat_ir" -v c="$static_kb" -v d="$cat_kb" 'BEGIN {
		printf "%-14s %14.2f %14.2f\n", "static ratio", a / b, c / d
	}'
}

report C
report C.UTF-8
