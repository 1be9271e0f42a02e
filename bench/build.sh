# Sourced by the scripts here: bench_binary PATH [GIVEN] sets bin to the program they time. GIVEN
# (the script's argument) is used as it is. Without it, what building and the comparisons need is
# installed (scripts/bootstrap bench) and PATH (relative to the build folder) is built in
# build/release: the default Release configuration with the benchmarks on, the folder scripts/run
# uses. A sanitizer build would measure the sanitizer.
bench_binary() {
  if [ -n "${2:-}" ]; then
    bin=$2
    return 0
  fi
  _root=$(cd "$here/.." && pwd)
  "$_root/scripts/bootstrap" bench
  _build=$_root/build/release
  _log=$(mktemp)
  if ! { cmake -S "$_root" -B "$_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_TESTS=OFF -DQM_BENCH=ON &&
    cmake --build "$_build" -j "$(nproc)" --target "$(basename "$1")"; } >"$_log" 2>&1; then
    tail -n 40 "$_log" >&2
    rm -f "$_log"
    echo "could not build $1 in $_build" >&2
    return 2
  fi
  rm -f "$_log"
  bin=$_build/$1
}
