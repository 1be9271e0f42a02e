#!/bin/sh
# Opens each hostile workbook of tests/common/HostileWorkbooks.h (a merge over the whole sheet,
# thousands of merges, string bombs, lying counts, style floods, thousands of sheets, damaged .xls
# string lengths, ..., and one flooded file for each kind a reader keeps, in both formats) once in a fresh process whose address space is limited to 200 MB, and
# prints per file the CPU and elapsed time, the peak resident size and whether it loaded or was
# refused. A file passes when its process ends on its own (no crash) within 2 s of CPU and 200 MB.
# Then the data window's import road: small files whose data grows by thousands once computed or
# repeated (a 30,000-character text that 100,000 formulas or cells repeat, in both formats) are
# opened and made into the import's rows the same way, within the same 2 s and 200 MB.
# Then a genuine large .xls (16.7 million formatted blank cells under one merge) is opened without
# a limit (nor the account's ceilings, which it is past): it passes when it costs at most 40 bytes
# a cell.
#
#   bench/xls_hostile.sh [path/to/bench_xls_hostile [path/to/bench_data_import_hostile]]
#
# Without arguments the binaries are built in build/release (bench/build.sh).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/build.sh"
bench_binary bench/bench_data_import_hostile "${2:-}"
importer=$bin
bench_binary bench/bench_xls_hostile "${1:-}"
[ -x "$bin" ] || { echo "no benchmark binary at $bin" >&2; exit 2; }
[ -x "$importer" ] || { echo "no benchmark binary at $importer" >&2; exit 2; }
command -v prlimit >/dev/null || { echo "prlimit (util-linux) is needed" >&2; exit 2; }
command -v cc >/dev/null || { echo "a C compiler (cc) is needed" >&2; exit 2; }

limit=209715200
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/rounds.sh"
build_measure "$work"
"$bin" --make "$work" >"$work/files.txt"
"$importer" --make "$work" >"$work/imports.txt"

status=0
echo "load: $(cut -d ' ' -f 1-3 /proc/loadavg) on $(nproc) cores"
printf '%-24s %9s %9s %9s  %-12s %s\n' file "CPU s" elapsed "peak MB" outcome result
# Each line: the program and its mode, then the file (the read alone, then the import's road).
{ sed "s|^|$bin --open |" "$work/files.txt"; sed "s|^|$importer --import |" "$work/imports.txt"; } >"$work/runs.txt"
while read -r prog mode f; do
  # The timeout ends a hang (well past the goal) so the table still comes out.
  if "$work/measure" timeout 60 prlimit --as=$limit "$prog" "$mode" "$work/$f" >"$work/m.txt" 2>"$work/e.txt"; then
    outcome=$(tail -n 1 "$work/e.txt")
    read -r cpu secs kb <"$work/m.txt"
  else
    outcome="crashed"
    cpu=- secs=- kb=0
  fi
  verdict=$(awk -v c="$cpu" -v kb="$kb" -v o="$outcome" -v lim=$limit 'BEGIN {
    ok = o != "crashed" && c + 0 <= 2 && kb * 1024 <= lim
    print ok ? "PASS" : "FAIL" }')
  [ "$verdict" = PASS ] || status=1
  printf '%-24s %9s %9s %9.1f  %-12s %s\n' "$f" "$cpu" "$secs" "$(awk -v kb="$kb" 'BEGIN { print kb / 1024 }')" \
    "$outcome" "$verdict"
done <"$work/runs.txt"
[ $status = 0 ] && echo "all files within 2 s of CPU and 200 MB: PASS" ||
  echo "some file over 2 s of CPU or 200 MB, or crashed: FAIL"

# The genuine large file, without a limit or the account's ceilings: the memory a cell costs.
cells=$("$bin" --make-large "$work")
if "$work/measure" "$bin" --open-uncapped "$work/large.xls" >"$work/m.txt" 2>"$work/e.txt"; then
  read -r cpu secs kb <"$work/m.txt"
  awk -v c="$cpu" -v kb="$kb" -v n="$cells" -v o="$(tail -n 1 "$work/e.txt")" 'BEGIN {
    per = kb * 1024 / n
    printf "large.xls (%d cells, no limit): %s, %.2f s CPU, %.1f MB, %.1f bytes a cell (goal <= 40): %s\n",
      n, o, c, kb / 1024, per, o == "loaded" && per <= 40 ? "PASS" : "FAIL"
    exit !(o == "loaded" && per <= 40) }' || status=1
else
  echo "large.xls: crashed: FAIL"
  status=1
fi
exit $status
