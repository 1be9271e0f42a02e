#!/bin/sh
# Times our .xlsx read of a 60,000 x 10 sheet (numbers and 300,000 Chinese strings) against
# openpyxl in read-only mode (python3-openpyxl) reading every cell of the same file in the same
# run; prints both times and the ratio (goal: ours / openpyxl <= 0.1).
#
#   bench/xls_xlsxread_vs_openpyxl.sh [path/to/bench_xls_xlsxread]
#
# Default binary: build/release/bench/bench_xls_xlsxread (configure with
# -DCMAKE_BUILD_TYPE=Release; a sanitizer build measures the sanitizer).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-"$here/../build/release/bench/bench_xls_xlsxread"}
py=/usr/bin/python3
[ -x "$bin" ] || { echo "no benchmark binary at $bin" >&2; exit 2; }
"$py" -c 'import openpyxl' 2>/dev/null || { echo "python3-openpyxl is not installed" >&2; exit 2; }
command -v /usr/bin/time >/dev/null || { echo "/usr/bin/time is missing" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin" --make "$work/in.xlsx"

cat > "$work/openpyxl_read.py" <<'PY'
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
n = 0
for row in wb.active.iter_rows(values_only=True):
    for v in row:
        if v is not None: n += 1
assert n == 600000, n
PY

# CPU seconds (user + system; steadier than elapsed time on a busy machine) and peak resident
# kilobytes of one run.
measure() {
  /usr/bin/time -f "%U %S %M" -o "$work/time.txt" "$@" >/dev/null
  awk '{ printf "%.2f %d", $1 + $2, $3 }' "$work/time.txt"
}

ours=$(measure "$bin" --once "$work/in.xlsx")
opx=$(measure "$py" "$work/openpyxl_read.py" "$work/in.xlsx")
echo "$ours $opx" | awk '{
  printf "ours:      %.2f s CPU, peak %.1f MB\n", $1, $2 / 1024
  printf "openpyxl:  %.2f s CPU, peak %.1f MB (read-only mode)\n", $3, $4 / 1024
  if ($3 > 0) printf "time ratio ours / openpyxl: %.3f (goal <= 0.1)\n", $1 / $3
}'
