#!/usr/bin/env bash
# Builds everything and runs every test: unit and integration tests, the long abandonment test,
# the page tests in headless Chromium, the same unit and integration tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, each fuzz target for about 20 s, and the
# Windows build with its Wine checks.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh all

jobs=$(nproc)
status=0

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"

echo "== tests"
ctest --test-dir build --output-on-failure -j "$jobs" || status=1

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIVANO_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -L 'unit|integration' -LE 'slow|browser' \
  || status=1

echo "== fuzz targets (about 20 s each)"
scripts/fuzz.sh 20 || status=1

if [ -x scripts/build-windows.sh ]; then
  echo "== Windows executable"
  if scripts/build-windows.sh && { [ ! -x scripts/check-windows.sh ] || scripts/check-windows.sh; }; then :; else
    status=1
  fi
fi

if [ "$status" -eq 0 ]; then echo "ALL TESTS PASSED"; else echo "SOME TESTS FAILED"; fi
exit "$status"
