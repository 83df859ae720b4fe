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
# It reports; it never fails on a figure. It fails, saying why, when it
# cannot take one: valgrind or /usr/bin/time (Debian's valgrind and time)
# missing, a run that gives no figure. It says first where it measures:
# the machine, the system and the binaries.

set -eu
bin=${1:-build/zorves-setup}
static=${2:-build-static/zorves-setup}
[ -x "$static" ] || static=""

die() {
	echo "bench: $*" >&2
	exit 1
}

[ -x "$bin" ] || die "no binary $bin: build it first (see the README)"
command -v valgrind >/dev/null || die "valgrind is missing: apt-get install valgrind"
[ -x /usr/bin/time ] || die "/usr/bin/time is missing: apt-get install time"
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
	ir=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$tmp/vg")
	[ -n "$ir" ] || die "no instruction count for $*: $(tail -n 3 "$tmp/vg")"
	echo "$ir"
}

# peak_kb CMD...: the least peak resident set of five runs, in KiB.
peak_kb() {
	: >"$tmp/peaks"
	for _ in 1 2 3 4 5; do
		HOME=$tmp/home /usr/bin/time -v "$@" <"$tmp/in" \
			>/dev/null 2>"$tmp/time" || true
		sed -n 's/.*Maximum resident set size (kbytes): *\([0-9][0-9]*\)$/\1/p' \
			"$tmp/time" >>"$tmp/peaks"
	done
	[ "$(wc -l <"$tmp/peaks")" -eq 5 ] ||
		die "no peak RSS for $*: $(tail -n 3 "$tmp/time")"
	sort -n "$tmp/peaks" | head -1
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

# where: the figures hold for this machine, system and build only.
where() {
	printf 'Measured %s on %s, %s\n' "$(date -u '+%Y-%m-%d')" \
		"$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)" \
		"$(uname -m)"
	printf 'System: %s, kernel %s\n' \
		"$(sed -n 's/^PRETTY_NAME="*\([^"]*\)"*$/\1/p' /etc/os-release)" "$(uname -r)"
	for b in "$bin" $static; do
		printf 'Binary: %s (%s bytes)\n' "$b" "$(stat -c %s "$b")"
	done
}

where
report C
report C.UTF-8
