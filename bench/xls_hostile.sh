#!/bin/sh
# Opens each hostile workbook of bench/xls_hostile.cpp (a merge over the whole sheet, thousands of
# merges, a shared-string bomb, lying counts, damaged .xls string lengths, ...) once in a fresh
# process whose address space is limited to 200 MB, and prints per file the elapsed time, the peak
# resident size and whether it loaded or was refused. A file passes when its process ends on its
# own (no crash, no out-of-memory) within 2 s and 200 MB.
#
#   bench/xls_hostile.sh [path/to/bench_xls_hostile]
#
# Without an argument the binary is built in build/release (bench/build.sh).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/build.sh"
bench_binary bench/bench_xls_hostile "${1:-}"
[ -x "$bin" ] || { echo "no benchmark binary at $bin" >&2; exit 2; }
command -v prlimit >/dev/null || { echo "prlimit (util-linux) is needed" >&2; exit 2; }
command -v cc >/dev/null || { echo "a C compiler (cc) is needed" >&2; exit 2; }

limit=209715200
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/rounds.sh"
build_measure "$work"
"$bin" --make "$work" >"$work/files.txt"

status=0
printf '%-24s %9s %9s  %-12s %s\n' file seconds "peak MB" outcome result
while read -r f; do
  # The timeout ends a hang (well past the goal) so the table still comes out.
  if "$work/measure" timeout 60 prlimit --as=$limit "$bin" --open "$work/$f" >"$work/m.txt" 2>"$work/e.txt"; then
    outcome=$(tail -n 1 "$work/e.txt")
    read -r _cpu secs kb <"$work/m.txt"
  else
    outcome="crashed"
    secs=- kb=0
  fi
  verdict=$(awk -v s="$secs" -v kb="$kb" -v o="$outcome" -v lim=$limit 'BEGIN {
    ok = o != "crashed" && s + 0 <= 2 && kb * 1024 <= lim
    print ok ? "PASS" : "FAIL" }')
  [ "$verdict" = PASS ] || status=1
  printf '%-24s %9s %9.1f  %-12s %s\n' "$f" "$secs" "$(awk -v kb="$kb" 'BEGIN { print kb / 1024 }')" "$outcome" "$verdict"
done <"$work/files.txt"
[ $status = 0 ] && echo "all files within 2 s and 200 MB: PASS" || echo "some file over 2 s or 200 MB, or crashed: FAIL"
exit $status
