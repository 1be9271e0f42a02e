#!/bin/sh
# Loads and saves the data window's 100,000-row counterpart table (GBK, every field quoted) with our
# table reader and writer, and with Debian's /usr/bin/python3 csv module (GBK decode, parse; quote
# all, encode, write) on the same file, in alternating rounds; each round's ratios ours / csv are taken
# within the round, and the medians pass when both load and save are at most 0.1 (ten times faster).
#
#   bench/data_tables_vs_csv.sh [path/to/bench_data_tables]
#
# Without an argument the binary is built in build/release (bench/build.sh). ROUNDS (5, at least 3) rounds; every run is a fresh
# process's first (cold).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/build.sh"
bench_binary bench/bench_data_tables "${1:-}"
py=/usr/bin/python3
[ -x "$bin" ] || { echo "no benchmark binary at $bin" >&2; exit 2; }
[ -x "$py" ] || { echo "$py is missing" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
table="$work/往来单位数据.txt"
"$bin" --table-file "$table"

cat > "$work/csv_load_save.py" <<'PY'
import csv, io, sys, time
path = sys.argv[1]
t0 = time.perf_counter()
with open(path, "rb") as f:
    text = f.read().decode("gbk")
rows = list(csv.reader(io.StringIO(text, newline="")))
t1 = time.perf_counter()
out = io.StringIO(newline="")
csv.writer(out, quoting=csv.QUOTE_ALL, lineterminator="\r\n").writerows(rows)
with open(path + ".py.out", "wb") as f:
    f.write(out.getvalue().encode("gbk"))
t2 = time.perf_counter()
print("%.4f %.4f %d" % (t1 - t0, t2 - t1, len(rows)))
PY

rounds=${ROUNDS:-5}
[ "$rounds" -ge 3 ] || rounds=3
: >"$work/rounds.txt"
i=0
while [ "$i" -lt "$rounds" ]; do
  echo "$("$bin" --load-save "$table") $("$py" "$work/csv_load_save.py" "$table")" >>"$work/rounds.txt"
  i=$((i + 1))
done
cmp -s "$table.out" "$table" || echo "note: our saved table differs from the file it loaded" >&2
awk '
  function median(a, n,   i, j, t) {
    for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  {
    n++
    l[n] = $4 > 0 ? $1 / $4 : 0
    s[n] = $5 > 0 ? $2 / $5 : 0
    printf "round %d: rows %d/%d  load ours %.3f s, csv %.3f s, ratio %.3f  save ours %.3f s, csv %.3f s, ratio %.3f\n",
      n, $3, $6, $1, $4, l[n], $2, $5, s[n]
  }
  END {
    lm = median(l, n); sm = median(s, n)
    printf "median of %d rounds: load ours / csv %.3f (%.1fx), save ours / csv %.3f (%.1fx)\n", n, lm, (lm > 0 ? 1 / lm : 0), sm, (sm > 0 ? 1 / sm : 0)
    ok = lm <= 0.1 && sm <= 0.1
    printf "goal load and save ours / csv <= 0.1: %s\n", ok ? "PASS" : "FAIL"
    exit !ok
  }' "$work/rounds.txt"
