#!/bin/sh
# Times our .xls save of a 100,000 x 10 sheet of mixed cells against Debian's python3-xlwt
# writing the same cells, in alternating rounds (bench/rounds.sh: ROUNDS, WARM); passes when the
# median time ratio ours / xlwt is at most 1/15 and the median peak memory ratio at most 0.35.
#
#   bench/xls_save_vs_xlwt.sh [path/to/bench_xls_save_once]
#
# Without an argument the program is built in build/release (bench/build.sh). The program loads no benchmark library and links the C++ runtime statically (bench/CMakeLists.txt).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
. "$here/build.sh"
bench_binary bench/bench_xls_save_once "${1:-}"
[ -x "$bin" ] || { echo "no benchmark binary at $bin" >&2; exit 2; }
"$py" -c 'import xlwt' 2>/dev/null || { echo "python3-xlwt is not installed" >&2; exit 2; }
command -v cc >/dev/null || { echo "a C compiler (cc) is needed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/xlwt_save.py" <<'PY'
import sys, xlwt
ROWS, COLS, SHEET_ROWS = 100000, 10, 65536
wb = xlwt.Workbook(encoding="utf-8")
date = xlwt.easyxf(num_format_str="yyyy/m/d")
ws = None
for r in range(ROWS):
    if r % SHEET_ROWS == 0:
        ws = wb.add_sheet("Sheet%d" % (r // SHEET_ROWS + 1))
    row = r % SHEET_ROWS
    ws.write(row, 0, "单位%d" % (r % 1000))
    ws.write(row, 1, "Item %d" % r)
    ws.write(row, 2, r)
    ws.write(row, 3, r * 1.25 + 0.01)
    ws.write(row, 4, -(r % 977) * 3.5)
    ws.write(row, 5, r * 1e9)
    ws.write(row, 6, r % 2 == 0)
    ws.write(row, 7, 45000 + r % 3650, date)
    ws.write(row, 8, r / 7.0)
    ws.write(row, 9, r % 100)
wb.save(sys.argv[1])
PY

. "$here/rounds.sh"
status=0
compare_rounds "$work" xlwt 0.0667 0.35 "$bin $work/ours.xls" "$py $work/xlwt_save.py $work/xlwt.xls" || status=1
echo "files: ours $(stat -c %s "$work/ours.xls") bytes, xlwt $(stat -c %s "$work/xlwt.xls") bytes"
exit $status
