#!/bin/sh
# Times our .xlsx read of a 60,000 x 10 sheet (numbers and 300,000 Chinese strings) against
# openpyxl in read-only mode (python3-openpyxl) reading every cell of the same file in the same
# run, in alternating rounds (bench/rounds.sh: ROUNDS, WARM); passes when the median ratio
# ours / openpyxl is at most 0.1.
#
#   bench/xls_xlsxread_vs_openpyxl.sh [path/to/bench_xls_xlsxread]
#
# Without an argument the binary is built in build/release (bench/build.sh).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/build.sh"
bench_binary bench/bench_xls_xlsxread "${1:-}"
py=/usr/bin/python3
[ -x "$bin" ] || { echo "no benchmark binary at $bin" >&2; exit 2; }
"$py" -c 'import openpyxl' 2>/dev/null || { echo "python3-openpyxl is not installed" >&2; exit 2; }
command -v cc >/dev/null || { echo "a C compiler (cc) is needed" >&2; exit 2; }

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

. "$here/rounds.sh"
compare_rounds "$work" openpyxl 0.1 - "$bin --once $work/in.xlsx" "$py $work/openpyxl_read.py $work/in.xlsx"
