#!/bin/sh
# Times our .xlsx save of a 60,000 x 10 sheet (numbers and 300,000 Chinese strings) against
# libxlsxwriter (Debian libxlsxwriter-dev, bench/xls_xlsx_libxlsxwriter.c) and openpyxl
# (python3-openpyxl) writing the same cells, in alternating rounds (bench/rounds.sh: ROUNDS, WARM);
# passes when the median time ratio ours / libxlsxwriter is at most 0.5 (openpyxl is shown, not judged).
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

. "$here/rounds.sh"
status=0
compare_rounds "$work" libxlsxwriter 0.5 - "$bin --once $work/ours.xlsx" "$work/lxw $work/lxw.xlsx" || status=1
if "$py" -c 'import openpyxl' 2>/dev/null; then
  compare_rounds "$work" openpyxl - - "$bin --once $work/ours.xlsx" "$py $work/openpyxl_save.py $work/opx.xlsx"
fi
echo "files: ours $(stat -c %s "$work/ours.xlsx") bytes, libxlsxwriter $(stat -c %s "$work/lxw.xlsx") bytes"
exit $status
