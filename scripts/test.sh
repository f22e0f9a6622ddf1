#!/usr/bin/env bash
# Checks the format of every C++ file, builds everything with warnings as errors and runs every
# test: each file compiled alone (it includes what it uses), unit and integration tests, the long
# abandonment test, the page tests in headless Chromium, the same unit and integration tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer, each fuzz target for about 20 s,
# the unit and integration tests once more under ThreadSanitizer, and the Windows build with its
# Wine checks. KIVANO_SKIP_WINDOWS=1 leaves out the Windows part.
# Prints its time from start to end last.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
scripts/install-deps.sh all

jobs=$(nproc)
status=0
elapsed() { echo "   ($(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s so far)"; }

# The format check takes seconds and fails the run before any build starts.
echo "== format"
scripts/check-format.sh || { echo "SOME TESTS FAILED (format)"; exit 1; }

# Three builds run in the background, in the time the foreground spends waiting on sockets and
# timers: the Windows cross build (OpenSSL from source, then the program), which needs nothing of
# the others and so starts first, the sanitizer build, which starts after the main build (with
# the include check beside it, at the lowest priority: nothing waits for it, while the Wine
# checks wait for the Windows build), and the ThreadSanitizer build after the sanitizer build.
# Each runs in a session of its own, so that it can be stopped as a whole, at a lower priority.
# With the kernel's automatic grouping every session weighs as much as any other, whatever the
# nice values inside it, so the session's group is given the priority too.
background() {
  local priority=$1
  shift
  setsid sh -c 'echo "$0" >/proc/self/autogroup 2>/dev/null; exec nice -n "$0" "$@"' \
    "$priority" "$@"
}
logs=$(mktemp -d /tmp/kivano-test-logs.XXXXXX)
pids=()
trap 'for p in "${pids[@]}"; do kill -- -"$p" 2>/dev/null || true; done; rm -rf "$logs"' EXIT
windows_pid=""
if [ -x scripts/build-windows.sh ] && [ "${KIVANO_SKIP_WINDOWS:-0}" != 1 ]; then
  KIVANO_SKIP_DEPS=1 background 15 sh -c 'scripts/build-windows.sh; rc=$?; echo "$rc" >"$0"; exit "$rc"' \
    "$logs/windows.rc" >"$logs/windows" 2>&1 &
  windows_pid=$!
  pids+=("$windows_pid")
fi

# Unity builds (each target's files compiled as one) take about 40 % off both builds: most of
# the time goes into the same Asio and Beast templates, instantiated once per file otherwise.
# Every build here treats a warning as an error (the presets set KIVANO_WERROR).
echo "== build"
cmake --preset unity >/dev/null
# Everything the tests use; the benchmarks (run by hand) are left to a plain build.
cmake --build build -j "$jobs" --target kivano_tests
elapsed

# One clang build with AddressSanitizer and UndefinedBehaviorSanitizer carries both the unit and
# integration tests and the fuzz targets. Unoptimised, with line tables only: reports still name
# file and line, and it builds in half the time of -O1 (the fuzz runs make fewer executions).
# LLVM's linker links its many instrumented programs in a fraction of the time of the default.
background 10 sh -c "cmake --preset sanitize >/dev/null \
  && cmake --build build-sanitize -j $jobs --target kivano_tests fuzz_targets" \
  >"$logs/sanitize" 2>&1 &
sanitize_pid=$!
pids+=("$sanitize_pid")

# ThreadSanitizer cannot share a build with AddressSanitizer. Its build follows the sanitizer
# build rather than running beside it, so the two never compete for cores and memory; it then
# has the time of the sanitizer tests and the fuzz runs, which mostly wait or are bounded in time.
background 10 sh -c 'while kill -0 "$0" 2>/dev/null; do sleep 2; done
  cmake --preset tsan >/dev/null && exec cmake --build build-tsan -j "$1" --target kivano_tests' \
  "$sanitize_pid" "$jobs" >"$logs/tsan" 2>&1 &
tsan_pid=$!
pids+=("$tsan_pid")

# The include check compiles every file once more, alone and without the precompiled header
# (clang's front end only): the lowest priority, in the time the tests below wait on sockets and
# timers; its verdict is read at the end.
background 19 scripts/check-includes.sh >"$logs/includes" 2>&1 &
includes_pid=$!
pids+=("$includes_pid")

echo "== tests"
# Tests in network namespaces of their own share no ports, so more of them run at once than
# there are cores: most of them wait (the abandonment test for three minutes).
ctest --test-dir build --output-on-failure -j "$((jobs + 2))" || status=1
elapsed

# The Wine checks need the Linux build (the reference program, the fake TV) and the executable. They
# run in a network namespace of their own, beside the sanitizer tests: most of their time is
# Wine starting, on one core.
wine_pid=""
if [ -n "$windows_pid" ]; then
  background 0 sh -c 'while kill -0 "$0" 2>/dev/null; do sleep 2; done
    [ "$(cat "$1" 2>/dev/null)" = 0 ] || { echo "the Windows build failed"; exit 1; }
    exec scripts/check-windows.sh' "$windows_pid" "$logs/windows.rc" >"$logs/wine" 2>&1 &
  wine_pid=$!
  pids+=("$wine_pid")
fi

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
if wait "$sanitize_pid"; then
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$((jobs + 1))" -L 'unit|integration' \
    -LE 'slow|browser' || status=1
  elapsed
  echo "== fuzz targets (about 20 s each)"
  KIVANO_FUZZ_BUILD_DIR=build-sanitize scripts/fuzz.sh 20 || status=1
else
  cat "$logs/sanitize"
  status=1
fi
elapsed

# The programs the tests start are instrumented too: halting at the first report ends such a
# program at once with exit code 66, so the test that started it fails even when the program
# would end by _Exit, which skips the sanitizer's report at exit. Without address space
# randomisation, because clang 14's ThreadSanitizer does not know the memory layout of kernels
# that randomise with more than 28 bits.
echo "== tests under ThreadSanitizer"
if wait "$tsan_pid"; then
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 setarch "$(uname -m)" -R \
    ctest --test-dir build-tsan --output-on-failure -j "$((jobs + 1))" -L 'unit|integration' \
    -LE 'slow|browser' || status=1
else
  cat "$logs/tsan"
  status=1
fi
elapsed

if [ -n "$windows_pid" ]; then
  echo "== Windows executable"
  if wait "$windows_pid"; then
    tail -n 3 "$logs/windows"
    wait "$wine_pid" || status=1
    cat "$logs/wine"
  else
    cat "$logs/windows"
    status=1
  fi
  elapsed
fi

echo "== includes (each file compiled alone, without the precompiled header)"
if wait "$includes_pid"; then tail -n 1 "$logs/includes"; else cat "$logs/includes"; status=1; fi

echo "test command: $(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s on $jobs cores"
if [ "$status" -eq 0 ]; then echo "ALL TESTS PASSED"; else echo "SOME TESTS FAILED"; fi
exit "$status"
