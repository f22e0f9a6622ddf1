#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, clang, in build-fuzz) and runs each for a bounded time:
#   scripts/fuzz.sh [SECONDS] [TARGET...]     (20 s each and every target by default)
# Each run starts from the committed seeds in fuzz/<target>/ and keeps what it finds in
# build-fuzz/corpus/<target>/ (never in the repository); a crash leaves its input in
# build-fuzz/crashes/. Prints one line per target: executions, executions per second, crashes.
# Exits 1 when any target crashed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(sdb_link tv_text credential_parser command_body http_path
                                     zip_archive signature1)

if [ ! -f build-fuzz/build.ninja ]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DKIVANO_FUZZ=ON "${launcher[@]}" >/dev/null
fi
cmake --build build-fuzz --target fuzz_targets

mkdir -p build-fuzz/crashes
status=0
for target in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$target"
  log="build-fuzz/fuzz-$target.log"
  mkdir -p "$corpus"
  # A stream-reader input can wait for its 10 s TV deadline; on a loaded machine that takes a
  # while, and only a unit that hangs far beyond it counts as a failure.
  if build-fuzz/fuzz/"fuzz_$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="build-fuzz/crashes/$target-" \
       "$corpus" "fuzz/$target" >"$log" 2>&1; then
    result="0 crashes"
  else
    result="CRASH (see $log and build-fuzz/crashes/)"
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(grep -ao 'exec/s: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  printf '%-18s %4ss  %10s runs  %7s exec/s  %s\n' "$target" "$seconds" "${runs:-?}" \
    "${speed:-?}" "$result"
done
exit "$status"
