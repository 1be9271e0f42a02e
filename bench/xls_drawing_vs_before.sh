#!/bin/sh
# Times two builds of bench_xls_drawing_once (an older tree's and a newer one's, built from the
# same source) on the same files: for every .xlsx and .xls in DIR, opening it and saving it as
# .xlsx and as .xls. Each round runs old and new once each per file and format (which goes first
# alternates), so a machine that gets busier or quieter between rounds moves both alike. A run's
# figures are CPU seconds of the open and of the save as the program measures them, the least of
# REPEAT (5) opens and saves in its process (REPEAT=1: a first open in a fresh process only).
# ROUNDS (7, at least 3) counted rounds after one uncounted. Prints the medians and new / old per
# round as median and range, and passes when every median ratio is at most 1 + NOISE (0.10).
#
# INSTRUCTIONS=1 counts instructions instead (valgrind's callgrind, one run of each: the counts
# repeat to a few in a million), which a busy machine does not move: the open's, and each save's
# as the open and save's less the open's; NOISE is then 0.03 unless given.
#
#   bench/xls_drawing_vs_before.sh OLD_ONCE NEW_ONCE DIR
#
# (File names are split on blanks: DIR's path and names must have none.)
# The drawing workload: bench_xls_drawing --make DIR. A cell-heavy one beside it:
#   bench_xls_xlsxread --make DIR/cells.xlsx && NEW_ONCE DIR/cells.xlsx DIR/cells.xls
set -eu
[ $# -eq 3 ] || { echo "usage: $0 OLD_ONCE NEW_ONCE DIR" >&2; exit 2; }
old=$1 new=$2 dir=$3
for b in "$old" "$new"; do [ -x "$b" ] || { echo "no program at $b" >&2; exit 2; }; done
files=$(find "$dir" -maxdepth 1 -type f \( -name '*.xlsx' -o -name '*.xls' \) | sort)
[ -n "$files" ] || { echo "no .xlsx or .xls in $dir (bench_xls_drawing --make $dir writes them)" >&2; exit 2; }
rounds=${ROUNDS:-7}
[ "$rounds" -ge 3 ] || rounds=3
noise=${NOISE:-0.10}
repeat=${REPEAT:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "${INSTRUCTIONS:-0}" = 1 ]; then
  noise=${NOISE:-0.03}
  command -v valgrind >/dev/null || { echo "valgrind is needed for INSTRUCTIONS=1" >&2; exit 2; }
  # count BINARY ARG...: the instructions of one run.
  count() {
    _n=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
      sed -n 's/.*Collected : *\([0-9][0-9]*\).*/\1/p')
    [ -n "$_n" ] || { echo "could not count $*" >&2; exit 1; }
    echo "$_n"
  }
  for f in $files; do
    for who in old new; do
      if [ "$who" = old ]; then b=$old; else b=$new; fi
      echo "$who $(basename "$f") $(count "$b" "$f") $(count "$b" "$f" "$work/out.xlsx") $(count "$b" "$f" "$work/out.xls")"
    done
  done >"$work/counts.txt"
  awk -v noise="$noise" '
    function figure(what, o, n,   r, ok) {
      r = o > 0 ? n / o : 1
      ok = r <= 1 + noise
      fail = fail || !ok
      printf "  %-14s old %8.1f M  new %8.1f M  new/old %.3f  %s\n", what, o / 1e6, n / 1e6, r, ok ? "ok" : "MORE"
    }
    NF != 5 { print "a count is missing: " $0; fail = 1; next }
    $1 == "old" { o1 = $3; o2 = $4 - $3; o3 = $5 - $3; next }
    {
      print $2
      figure("open", o1, $3)
      figure("save as .xlsx", o2, $4 - $3)
      figure("save as .xls", o3, $5 - $3)
    }
    END {
      printf "instructions; goal new/old <= %.2f: %s\n", 1 + noise, fail ? "FAIL" : "PASS"
      exit fail
    }' "$work/counts.txt"
  exit
fi

# run LABEL BINARY FILE FORMAT: one open and save; appends "label file format read save shapes".
run() {
  _out=$("$2" "$3" "$work/out.$4" "$repeat" 2>"$work/err") || { cat "$work/err" >&2; echo "$1 failed on $3" >&2; exit 1; }
  # shellcheck disable=SC2086
  set -- "$1" "$3" "$4" $_out
  # read CPU WALL save CPU WALL shapes N losses L S
  echo "$1 $(basename "$2") $3 $5 $8 ${11}" >>"$work/runs.txt"
}

: >"$work/runs.txt"
i=0
while [ "$i" -le "$rounds" ]; do
  for f in $files; do
    for fmt in xlsx xls; do
      if [ $((i % 2)) -eq 0 ]; then
        run old "$old" "$f" "$fmt"
        run new "$new" "$f" "$fmt"
      else
        run new "$new" "$f" "$fmt"
        run old "$old" "$f" "$fmt"
      fi
    done
  done
  # The first round warms the file cache and is not counted.
  if [ "$i" -eq 0 ]; then : >"$work/runs.txt"; fi
  i=$((i + 1))
done

awk -v noise="$noise" -v repeat="$repeat" '
  function median(a, n,   i, j, t, b) {
    for (i = 1; i <= n; i++) b[i] = a[i]
    for (i = 2; i <= n; i++) { t = b[i]; for (j = i - 1; j >= 1 && b[j] > t; j--) b[j + 1] = b[j]; b[j + 1] = t }
    return n % 2 ? b[(n + 1) / 2] : (b[n / 2] + b[n / 2 + 1]) / 2
  }
  function range(a, n,   i, lo, hi) {
    lo = hi = a[1]
    for (i = 2; i <= n; i++) { if (a[i] < lo) lo = a[i]; if (a[i] > hi) hi = a[i] }
    return sprintf("%.2f..%.2f", lo, hi)
  }
  # Runs come in pairs (old and new, either order) of the same file and format.
  {
    key = $2 " " $3
    if (!(key in seen)) { seen[key] = 1; keys[++nk] = key }
    if ($1 == "old") { ro = $4; so = $5; sho[key] = $6 } else { rn = $4; sn = $5; shn[key] = $6 }
    if (NR % 2 == 0) {
      n = ++cnt[key]
      rold[key, n] = ro; rnew[key, n] = rn; sold[key, n] = so; snew[key, n] = sn
    }
  }
  function figure(what, fileKey, fmts, isRead,   k, f, n, m, a, b, r, mo, mn, mr) {
    m = 0
    for (f = 1; f <= split(fmts, fm, " "); f++) {
      k = fileKey " " fm[f]
      for (n = 1; n <= cnt[k]; n++) {
        m++
        a[m] = isRead ? rold[k, n] : sold[k, n]
        b[m] = isRead ? rnew[k, n] : snew[k, n]
        r[m] = a[m] > 0 ? b[m] / a[m] : 1
      }
    }
    mo = median(a, m); mn = median(b, m); mr = median(r, m)
    ok = mr <= 1 + noise
    fail = fail || !ok
    printf "  %-14s old %.4f s  new %.4f s  new/old %.3f (rounds %s)  %s\n", what, mo, mn, mr, range(r, m), ok ? "ok" : "SLOWER"
  }
  END {
    for (i = 1; i <= nk; i++) {
      split(keys[i], p, " ")
      if (p[2] != "xlsx") continue
      printf "%s (shapes read: old %s, new %s)\n", p[1], sho[keys[i]], shn[keys[i]]
      figure("open", p[1], "xlsx xls", 1)
      figure("save as .xlsx", p[1], "xlsx", 0)
      figure("save as .xls", p[1], "xls", 0)
    }
    printf "CPU seconds, medians of %d rounds (each the least of %d in one process); goal new/old <= %.2f: %s\n",
      cnt[keys[1]], repeat, 1 + noise, fail ? "FAIL" : "PASS"
    exit fail
  }' "$work/runs.txt"
