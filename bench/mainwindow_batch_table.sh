#!/bin/sh
# Does a cheque batch slow with the counterpart table? Runs the batch benchmark (1,000 cheques to
# PDF through the print dispatch, every payee new) with a 10-row and a 100,000-row table in
# alternating rounds, each in a fresh process, and compares the CPU time per form within each round;
# passes when the median ratio 100,000 rows / 10 rows is at most 2. Also prints the forms per
# wall-clock second of both (goals: >= 3,000 with an empty table, and 0.8x that with 100,000 rows).
#
#   bench/mainwindow_batch_table.sh [path/to/bench_mainwindow_batch]
#
# Without an argument the binary is built in build/release (bench/build.sh). ROUNDS (5, at least 3).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/build.sh"
bench_binary bench/bench_mainwindow_batch "${1:-}"
[ -x "$bin" ] || { echo "no benchmark binary at $bin" >&2; exit 2; }
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "CPU ms per form, forms per wall-clock second" of one case (1,000 rows, table of $1 rows).
run() {
  "$bin" --benchmark_filter="rows:1000/table:$1/" --benchmark_format=json 2>/dev/null | /usr/bin/python3 -c '
import json, sys
b = json.load(sys.stdin)["benchmarks"][0]
assert b["time_unit"] == "ms"
print("%.4f %.1f" % (b["cpu_time"] / 1000.0, b["forms/s"]))'
}
rounds=${ROUNDS:-5}
[ "$rounds" -ge 3 ] || rounds=3
: >"$work/rounds.txt"
i=0
while [ "$i" -lt "$rounds" ]; do
  echo "$(run 10) $(run 100000) $(run 0)" >>"$work/rounds.txt"
  i=$((i + 1))
done
awk '
  function median(a, n,   i, j, t) {
    for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  {
    n++
    c[n] = $1 > 0 ? $3 / $1 : 0
    e[n] = $6; b[n] = $4; w[n] = $6 > 0 ? $4 / $6 : 0
    printf "round %d: CPU per form 10 rows %.3f ms, 100,000 rows %.3f ms, ratio %.2f  forms per second: empty table %.0f, 100,000 rows %.0f (%.2fx)\n",
      n, $1, $3, c[n], $6, $4, w[n]
  }
  END {
    cm = median(c, n); em = median(e, n); bm = median(b, n); wm = median(w, n)
    printf "median of %d rounds: CPU per form 100,000 rows / 10 rows %.2f; forms per wall-clock second: empty table %.0f, 100,000 rows %.0f (%.2fx)\n", n, cm, em, bm, wm
    ok = cm <= 2
    printf "goal CPU per form 100,000 rows / 10 rows <= 2: %s\n", ok ? "PASS" : "FAIL"
    printf "goal >= 3000 forms/s with an empty table: %s; 100,000 rows >= 0.8x that: %s\n", (em >= 3000 ? "PASS" : "FAIL"), (wm >= 0.8 ? "PASS" : "FAIL")
    exit !ok
  }' "$work/rounds.txt"
