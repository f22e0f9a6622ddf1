#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, clang) and runs each for a bounded time:
#   scripts/fuzz.sh [SECONDS] [TARGET...]     (20 s each and every target by default)
# The build directory is build-fuzz, or KIVANO_FUZZ_BUILD_DIR (scripts/test.sh points it at its
# sanitizer build, which carries the fuzz targets too). Targets run side by side, one per core.
# Each run starts from the committed seeds in fuzz/<target>/ and keeps what it finds in
# <build>/corpus/<target>/ (never in the repository); a crash leaves its input in
# <build>/crashes/. Prints one line per target: executions, executions per second, crashes.
# Exits 1 when any target crashed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(sdb_link tv_text tv_info credential_parser command_body http_path
                                     zip_archive signature1)
build="${KIVANO_FUZZ_BUILD_DIR:-build-fuzz}"

if [ ! -f "$build/build.ninja" ]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake --preset fuzz -B "$build" "${launcher[@]}" >/dev/null
fi
cmake --build "$build" --target fuzz_targets

# One target: its run, then its line (written to <build>/fuzz-<target>.result).
run_target() {
  local target=$1 corpus="$build/corpus/$1" log="$build/fuzz-$1.log" result
  mkdir -p "$corpus"
  # No input waits for a deadline (a stream-reader input that reaches its 10 s TV deadline aborts
  # by itself); the limit is for a unit that hangs on a heavily loaded machine.
  if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" \
       "$corpus" "fuzz/$target" >"$log" 2>&1; then
    result="0 crashes"
  else
    result="CRASH (see $log and $build/crashes/)"
  fi
  local runs speed
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(grep -ao 'exec/s: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  printf '%-18s %4ss  %10s runs  %7s exec/s  %s\n' "$target" "$seconds" "${runs:-?}" \
    "${speed:-?}" "$result" >"$build/fuzz-$target.result"
}

mkdir -p "$build/crashes"
jobs=$(nproc)
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait

status=0
for target in "${targets[@]}"; do
  cat "$build/fuzz-$target.result"
  grep -q ' 0 crashes$' "$build/fuzz-$target.result" || status=1
done
exit "$status"
