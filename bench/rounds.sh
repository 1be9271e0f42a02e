# Sourced by the comparison scripts: times our program against another in alternating rounds.
#
#   compare_rounds WORKDIR LABEL TIME_GOAL MEMORY_GOAL "OUR COMMAND" "THEIR COMMAND"
#
# Each round runs our command, then theirs, once each, and its ratio ours / theirs is taken within
# that round, so a machine that gets busier or quieter between rounds moves both sides alike. Time is
# CPU seconds (user + system: steadier than elapsed time on a busy machine; elapsed is shown too);
# memory is the peak resident size. ROUNDS (5, at least 3) rounds; the median of the rounds' ratios
# is the result. Every run is a first run in a fresh process (cold), as a user's first open is;
# WARM=1 runs each command once more before its timed run and counts the second run instead.
# TIME_GOAL and MEMORY_GOAL are the largest median ratios that pass ("-" for none). Prints every
# round, the medians and PASS or FAIL; returns 1 when a goal is missed.
# (Commands are split on spaces: the work folder's paths have none.)
compare_rounds() {
  _work=$1 _label=$2 _tgoal=$3 _mgoal=$4 _ours=$5 _theirs=$6
  _rounds=${ROUNDS:-5}
  [ "$_rounds" -ge 3 ] || _rounds=3
  build_measure "$_work" || return 1
  _measure() {
    if [ "${WARM:-0}" = 1 ]; then
      # shellcheck disable=SC2086
      $1 >/dev/null
    fi
    # shellcheck disable=SC2086
    "$_work/measure" $1
  }
  : >"$_work/rounds.txt"
  _i=0
  while [ "$_i" -lt "$_rounds" ]; do
    # A failed run ends the comparison (as failed): it must not count as a fast one.
    _measure "$_ours" >"$_work/ours.txt" || return 1
    _measure "$_theirs" >"$_work/theirs.txt" || return 1
    echo "$(cat "$_work/ours.txt") $(cat "$_work/theirs.txt")" >>"$_work/rounds.txt"
    _i=$((_i + 1))
  done
  awk -v label="$_label" -v tgoal="$_tgoal" -v mgoal="$_mgoal" -v warm="${WARM:-0}" '
    function median(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    {
      n++
      t[n] = $4 > 0 ? $1 / $4 : 0
      m[n] = $6 > 0 ? $3 / $6 : 0
      printf "round %d: ours %.4f s CPU (%.4f s elapsed, %.1f MB)  %s %.4f s CPU (%.4f s elapsed, %.1f MB)  time %.3f  memory %.2f\n",
        n, $1, $2, $3 / 1024, label, $4, $5, $6 / 1024, t[n], m[n]
    }
    END {
      tm = median(t, n); mm = median(m, n)
      printf "%s runs; median of %d rounds: time ours / %s %.3f", warm == 1 ? "warm" : "cold", n, label, tm
      if (tm > 0) printf " (%s / ours %.1f)", label, 1 / tm
      printf ", memory ours / %s %.2f\n", label, mm
      fail = 0
      if (tgoal != "-") { ok = tm <= tgoal; fail = fail || !ok; printf "time goal ours / %s <= %s: %s\n", label, tgoal, ok ? "PASS" : "FAIL" }
      if (mgoal != "-") { ok = mm <= mgoal; fail = fail || !ok; printf "memory goal ours / %s <= %s: %s\n", label, mgoal, ok ? "PASS" : "FAIL" }
      exit fail
    }' "$_work/rounds.txt"
}

# build_measure WORKDIR: compiles WORKDIR/measure, which runs a command and prints its CPU seconds,
# elapsed seconds and peak resident KB (stdout of the command to /dev/null, stderr kept); it fails
# when the command fails.
build_measure() {
  # CPU and elapsed seconds to the microsecond (small sizes run for a few milliseconds) and the peak
  # resident size in KB of the command alone, by a small C helper (a launcher in Python would lend
  # the command its own memory until the command starts).
  if [ ! -x "$1/measure" ]; then
    cat >"$1/measure.c" <<'C'
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  pid_t p = fork();
  if (p == 0) {
    int fd = open("/dev/null", O_WRONLY);
    if (fd >= 0) dup2(fd, 1);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int st = 0;
  struct rusage u;
  if (p < 0 || wait4(p, &st, 0, &u) != p) return 1;
  clock_gettime(CLOCK_MONOTONIC, &b);
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
    fprintf(stderr, "failed: %s\n", argv[1]);
    return 1;
  }
  printf("%.6f %.6f %ld\n", u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6,
         (b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9, u.ru_maxrss);
  return 0;
}
C
    cc -O2 -o "$1/measure" "$1/measure.c" || return 1
  fi
}
