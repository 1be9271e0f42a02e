#!/bin/sh
# Times our .xlsx save of a 60,000 x 10 sheet (numbers and 300,000 Chinese strings) against
# libxlsxwriter (Debian libxlsxwriter-dev, bench/xls_xlsx_libxlsxwriter.c) and openpyxl
# (python3-openpyxl) writing the same cells in the same run; prints times, peak memories and ratios.
#
#   bench/xls_xlsx_vs_libxlsxwriter.sh [path/to/bench_xls_xlsx]
#
# Default binary: build/release/bench/bench_xls_xlsx (configure with -DCMAKE_BUILD_TYPE=Release;
# a sanitizer build measures the sanitizer).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-"$here/../build/release/bench/bench_xls_xlsx"}
py=/usr/bin/python3
[ -x "$bin" ] || { echo "no benchmark binary at $bin" >&2; exit 2; }
[ -f /usr/include/xlsxwriter.h ] || { echo "libxlsxwriter-dev is not installed" >&2; exit 2; }
command -v /usr/bin/time >/dev/null || { echo "/usr/bin/time is missing" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/lxw" "$here/xls_xlsx_libxlsxwriter.c" -lxlsxwriter

cat > "$work/openpyxl_save.py" <<'PY'
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
for r in range(60000):
    ws.append([(r * 10.0 + c + 0.25) if c % 2 == 0 else "文本%d-%d" % (r, c) for c in range(10)])
wb.save(sys.argv[1])
PY

# Elapsed seconds and peak resident kilobytes of one run.
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null
  cat "$work/time.txt"
}

ours=$(measure "$bin" --once "$work/ours.xlsx")
lxw=$(measure "$work/lxw" "$work/lxw.xlsx")
if "$py" -c 'import openpyxl' 2>/dev/null; then
  opx=$(measure "$py" "$work/openpyxl_save.py" "$work/opx.xlsx")
else
  opx="0 0"
fi
echo "$ours $lxw $opx $(stat -c %s "$work/ours.xlsx") $(stat -c %s "$work/lxw.xlsx")" | awk '{
  printf "ours:           %.2f s, peak %.1f MB, file %.1f MB\n", $1, $2 / 1024, $7 / 1048576
  printf "libxlsxwriter:  %.2f s, peak %.1f MB, file %.1f MB\n", $3, $4 / 1024, $8 / 1048576
  if ($5 > 0) printf "openpyxl:       %.2f s, peak %.1f MB\n", $5, $6 / 1024
  if ($1 > 0) printf "time ratio libxlsxwriter / ours: %.2f (goal >= 0.7)\n", $3 / $1
  if ($1 > 0 && $5 > 0) printf "time ratio openpyxl / ours: %.1f\n", $5 / $1
  printf "peak memory ratio ours / libxlsxwriter: %.2f\n", $2 / $4
}'
