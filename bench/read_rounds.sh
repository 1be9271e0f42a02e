# Sourced by the read benchmarks: times our reader against another on the same file.
#
#   compare_reads WORKDIR LABEL "OUR COMMAND" "THEIR COMMAND"
#
# CPU seconds (user + system; steadier than elapsed time on a busy machine) and peak resident
# memory. ROUNDS (3) alternating rounds; in each, a side runs twice back to back and the second
# run counts: memory a process frees goes back to the system, and on some virtual machines the
# next first touch of fresh memory costs far more once it has been away for a second or so, so
# an unprepared run measures the machine's memory rather than the reader (both sides alike).
# The best of each side gives the ratio, and every round's ratio is shown. COLD=1 counts the
# first run of each pair instead.
# (Commands are split on spaces: the work folder's paths have none.)
compare_reads() {
  _work=$1 _label=$2 _ours=$3 _theirs=$4
  _measure() {
    # shellcheck disable=SC2086
    /usr/bin/time -f "%U %S %M" -o "$_work/time.txt" $1 >/dev/null
    awk '{ printf "%.2f %d", $1 + $2, $3 }' "$_work/time.txt"
  }
  _pair() {
    _first=$(_measure "$1")
    _second=$(_measure "$1")
    if [ "${COLD:-0}" = 1 ]; then echo "$_first"; else echo "$_second"; fi
  }
  : >"$_work/rounds.txt"
  _i=0
  while [ "$_i" -lt "${ROUNDS:-3}" ]; do
    echo "$(_pair "$_ours") $(_pair "$_theirs")" >>"$_work/rounds.txt"
    _i=$((_i + 1))
  done
  awk -v label="$_label" '{
    if (NR == 1 || $1 < o) o = $1
    if (NR == 1 || $3 < x) x = $3
    if ($2 > om) om = $2
    if ($4 > xm) xm = $4
    r = r sprintf(" %.3f", $3 > 0 ? $1 / $3 : 0)
  } END {
    printf "ours:  %.2f s CPU (best of %d), peak %.1f MB\n", o, NR, om / 1024
    printf "%s:  %.2f s CPU (best of %d), peak %.1f MB\n", label, x, NR, xm / 1024
    printf "ratio of each round:%s\n", r
    if (x > 0) printf "time ratio ours / %s: %.3f (goal <= 0.1)\n", label, o / x
  }' "$_work/rounds.txt"
}
