#!/bin/sh
# Loads and saves the data window's 100,000-row counterpart table (GBK, every field quoted) with our
# table reader and writer, and with Debian's /usr/bin/python3 csv module (GBK decode, parse; quote
# all, encode, write) on the same file in the same run; reports both times and the ratios.
#
#   bench/data_tables_vs_csv.sh [path/to/bench_data_tables]
#
# Default binary: build/release/bench/bench_data_tables (configure with -DCMAKE_BUILD_TYPE=Release;
# a sanitizer build measures the sanitizer). Each side runs three times; the best run counts.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-"$here/../build/release/bench/bench_data_tables"}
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

best() {  # best load and best save of three runs of "$@"
  for i in 1 2 3; do "$@"; done | sort -n -k1,1 | head -n1 | cut -d' ' -f1,3 > "$work/l"
  for i in 1 2 3; do "$@"; done | sort -n -k2,2 | head -n1 | cut -d' ' -f2 > "$work/s"
  echo "$(cut -d' ' -f1 "$work/l") $(cat "$work/s") $(cut -d' ' -f2 "$work/l")"
}
ours=$(best "$bin" --load-save "$table")
theirs=$(best "$py" "$work/csv_load_save.py" "$table")
cmp -s "$table.out" "$table" || echo "note: our saved table differs from the file it loaded" >&2
echo "$ours $theirs" | awk '{
  printf "rows: %d (ours), %d (csv)\n", $3, $6
  printf "load:  ours %.3f s, python3 csv %.3f s, ratio %.1fx\n", $1, $4, $4 / $1
  printf "save:  ours %.3f s, python3 csv %.3f s, ratio %.1fx\n", $2, $5, $5 / $2
}'
