#!/usr/bin/env bash
# Runs the unit and integration tests RUNS times in a row (10 by default) while stress-ng keeps
# four CPU workers busy beside them at the tests' own priority, as on a CI machine that compiles
# beside the tests: a test that guesses how long something takes fails here. Prints each run's
# verdict and time, then how many runs passed; exits 1 unless all did. Uses the build in build/
# (scripts/quick-test.sh makes it). The three-minute abandonment test is left out unless
# KIVANO_STRESS_SLOW=1. Arguments after RUNS pick the tests instead (ctest's -L, -R, -E ...).
#
#   scripts/stress-tests.sh [RUNS [CTEST ARGUMENTS...]]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-10}"
shift || true
command -v stress-ng >/dev/null || { echo "stress-ng is missing: scripts/install-deps.sh all"; exit 2; }
[ -f build/CTestTestfile.cmake ] || { echo "no build in build/: run scripts/quick-test.sh first"; exit 2; }
selection=(-L 'unit|integration' -LE slow)
[ "${KIVANO_STRESS_SLOW:-0}" != 1 ] || selection=(-L 'unit|integration')
[ $# -eq 0 ] || selection=("$@")

logs=$(mktemp -d /tmp/kivano-stress.XXXXXX)
nice -n 0 stress-ng --cpu 4 --quiet &
stress_pid=$!
trap 'kill "$stress_pid" 2>/dev/null || true; wait "$stress_pid" 2>/dev/null || true' EXIT

passed=0
started=$SECONDS
for ((run = 1; run <= runs; run++)); do
  run_started=$SECONDS
  log="$logs/run-$run.log"
  if ctest --test-dir build --output-on-failure -j "$(($(nproc) + 2))" "${selection[@]}" >"$log" 2>&1; then
    passed=$((passed + 1))
    echo "run $run/$runs: passed in $((SECONDS - run_started)) s"
  else
    echo "run $run/$runs: FAILED in $((SECONDS - run_started)) s (log: $log)"
    sed -n '/The following tests FAILED/,$p' "$log"
  fi
done
echo "$passed of $runs runs passed under load, $((SECONDS - started)) s in all"
[ "$passed" -eq "$runs" ] && rm -rf "$logs"
[ "$passed" -eq "$runs" ]
