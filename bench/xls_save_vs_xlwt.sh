#!/bin/sh
# Times our .xls save of a 100,000 x 10 sheet of mixed cells against Debian's python3-xlwt
# writing the same cells in the same run, and reports the time ratio and both peak memories.
#
#   bench/xls_save_vs_xlwt.sh [path/to/bench_xls_save]
#
# Without an argument the binary is built in build/release, the Release folder scripts/run uses
# (with the benchmarks switched on there); a sanitizer build would measure the sanitizer.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
py=/usr/bin/python3
if [ $# -ge 1 ]; then
  bin=$1
else
  build=$root/build/release
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_TESTS=OFF -DQM_BENCH=ON >/dev/null
  cmake --build "$build" -j "$(nproc)" --target bench_xls_save >/dev/null
  bin=$build/bench/bench_xls_save
fi
[ -x "$bin" ] || { echo "no benchmark binary at $bin" >&2; exit 2; }
"$py" -c 'import xlwt' 2>/dev/null || { echo "python3-xlwt is not installed" >&2; exit 2; }
command -v /usr/bin/time >/dev/null || { echo "/usr/bin/time is missing" >&2; exit 2; }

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

# Elapsed seconds and peak resident kilobytes of one run.
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null
  cat "$work/time.txt"
}

ours=$(measure "$bin" --once "$work/ours.xls")
theirs=$(measure "$py" "$work/xlwt_save.py" "$work/xlwt.xls")
echo "$ours $theirs $(stat -c %s "$work/ours.xls") $(stat -c %s "$work/xlwt.xls")" | awk '{
  printf "ours:  %.2f s, peak %.1f MB, file %.1f MB\n", $1, $2 / 1024, $5 / 1048576
  printf "xlwt:  %.2f s, peak %.1f MB, file %.1f MB\n", $3, $4 / 1024, $6 / 1048576
  if ($1 > 0) printf "time ratio xlwt / ours: %.1f\n", $3 / $1
  printf "peak memory ratio ours / xlwt: %.2f\n", $2 / $4
}'
