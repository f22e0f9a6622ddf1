#!/usr/bin/env bash
# The inner loop for developers: builds only the unit and integration tests (and the programs
# they start) and runs them. Leaves out what scripts/test.sh adds: the three-minute abandonment
# test, the page tests, the sanitizer build and the Windows build. Uses ccache when installed.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/CMakeCache.txt ]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake --preset dev "${launcher[@]}" >/dev/null
fi
cmake --build build --target kivano_tests
ctest --test-dir build --output-on-failure -j "$(($(nproc) + 2))" -L 'unit|integration' -LE slow
