#!/bin/sh
# Times our .xlsx save of a sheet of 10 columns (even columns numbers, odd columns different Chinese
# strings) against libxlsxwriter (Debian libxlsxwriter-dev, bench/xls_xlsx_libxlsxwriter.c) writing
# the same cells, at every size of a ladder (LADDER, rows: 1,000 10,000 60,000 200,000, that is
# 10k to 2M cells), in alternating rounds at each size (bench/rounds.sh: ROUNDS, WARM); passes when
# the median time ratio ours / libxlsxwriter is at most 0.5 at every size. openpyxl
# (python3-openpyxl) writing 60,000 rows is shown, not judged.
#
#   bench/xls_xlsx_vs_libxlsxwriter.sh [path/to/bench_xls_xlsx_once]
#
# Without an argument the program is built in build/release (bench/build.sh). It builds the sheet and
# saves it through the durable save (temporary, sync of file and folder, rename), as the program
# does; it loads no benchmark library and links the C++ runtime statically (bench/CMakeLists.txt).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/build.sh"
bench_binary bench/bench_xls_xlsx_once "${1:-}"
py=/usr/bin/python3
[ -x "$bin" ] || { echo "no benchmark binary at $bin" >&2; exit 2; }
[ -f /usr/include/xlsxwriter.h ] || { echo "libxlsxwriter-dev is not installed" >&2; exit 2; }
[ -x "$py" ] || { echo "$py is missing" >&2; exit 2; }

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
summary=""
for rows in ${LADDER:-1000 10000 60000 200000}; do
  echo "== $rows rows x 10 columns ($((rows * 10)) cells)"
  if compare_rounds "$work" libxlsxwriter 0.5 - "$bin $work/ours.xlsx $rows" "$work/lxw $work/lxw.xlsx $rows"; then
    summary="$summary $((rows * 10)):PASS"
  else
    summary="$summary $((rows * 10)):FAIL"
    status=1
  fi
  echo "files: ours $(stat -c %s "$work/ours.xlsx") bytes, libxlsxwriter $(stat -c %s "$work/lxw.xlsx") bytes"
done
if "$py" -c 'import openpyxl' 2>/dev/null; then
  echo "== 60000 rows against openpyxl (shown, not judged)"
  compare_rounds "$work" openpyxl - - "$bin $work/ours.xlsx" "$py $work/openpyxl_save.py $work/opx.xlsx"
fi
echo "goal ours / libxlsxwriter <= 0.5 at every size (cells):$summary: $([ $status = 0 ] && echo PASS || echo FAIL)"
exit $status
