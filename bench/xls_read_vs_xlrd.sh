#!/bin/sh
# Times our .xls read of a 60,000 x 10 sheet (even columns numbers, odd columns Chinese texts),
# written by xlwt (python3-xlwt) in this run, against xlrd (python3-xlrd) reading every cell of
# the same file, in alternating rounds (bench/rounds.sh: ROUNDS, WARM); passes on the median ratio:
# a first read in a fresh process ours / xlrd <= 0.08, a warm read (WARM=1) <= 0.05.
#
#   bench/xls_read_vs_xlrd.sh [path/to/bench_xls_xlsread]
#
# Without an argument the binary is built in build/release (bench/build.sh).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/build.sh"
bench_binary bench/bench_xls_xlsread "${1:-}"
py=/usr/bin/python3
[ -x "$bin" ] || { echo "no benchmark binary at $bin" >&2; exit 2; }
"$py" -c 'import xlwt, xlrd' 2>/dev/null || { echo "python3-xlwt and python3-xlrd are needed" >&2; exit 2; }
command -v cc >/dev/null || { echo "a C compiler (cc) is needed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$py" - "$work/in.xls" <<'PY'
import sys, xlwt
wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("数据")
for r in range(60000):
    row = ws.row(r)
    for c in range(10):
        if c % 2 == 0:
            row.set_cell_number(c, r * 10 + c + 0.25)
        else:
            row.set_cell_text(c, "文本%d-%d" % (r, c))
    if r % 1000 == 0:
        ws.flush_row_data()
wb.save(sys.argv[1])
PY

cat > "$work/xlrd_read.py" <<'PY'
import sys, xlrd
sh = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
n = 0
for r in range(sh.nrows):
    for v in sh.row_values(r):
        if v != "": n += 1
assert n == 600000, n
PY

. "$here/rounds.sh"
goal=0.08
[ "${WARM:-0}" = 1 ] && goal=0.05
compare_rounds "$work" xlrd "$goal" - "$bin --once $work/in.xls" "$py $work/xlrd_read.py $work/in.xls"
