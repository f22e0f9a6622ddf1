#!/usr/bin/env bash
# Installs what the build ("build"), the Windows cross build and its Wine checks ("windows") or
# the build and every test ("all", the default) needs on a fresh Debian 12 machine. Safe to run
# again: apt-get and npm skip what is already there.
set -euo pipefail
profile="${1:-all}"
cd "$(dirname "$0")/.."

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

packages=(
  build-essential cmake ninja-build pkg-config openssl
  libboost1.81-dev libboost-json1.81-dev libssl-dev zlib1g-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
)
[ "$profile" != all ] || packages+=(
  # tests and benchmarks (stress-ng: scripts/stress-tests.sh)
  xmlsec1 unzip zip iproute2 procps curl stress-ng
  # demo package and stand-in CA (tools/make_demo_package.py)
  python3-cryptography
  # page tests (in Chromium, and the main path in Firefox ESR) and page assets
  chromium firefox-esr nodejs python3 python3-pil fonttools webp
  # sanitizer build and fuzz targets (libFuzzer and the sanitizer runtimes come with clang's
  # runtime package; lld links the instrumented programs)
  clang clang-format libclang-rt-14-dev lld
)
if [ "$profile" = windows ] || { [ "$profile" = all ] && [ "${KIVANO_SKIP_WINDOWS:-0}" != 1 ]; }; then
  # Windows cross build (OpenSSL comes from Debian's source package), Authenticode signing and
  # the Wine checks
  packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev
             make perl osslsigncode wine64 curl iproute2 unzip librsvg2-bin icoutils)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
[ "$profile" = all ] || exit 0
command -v npm >/dev/null || { $SUDO apt-get install -y -qq --no-install-recommends npm; }

# Browser drivers, the accessibility audit and ESLint for the page tests, as pinned in
# package-lock.json (they use Debian's chromium and firefox-esr, never download a browser).
page_modules=(playwright-core puppeteer-core axe-core eslint @eslint/js eslint-plugin-html globals)
for m in "${page_modules[@]}"; do
  if [ -f tests/browser/package.json ] && [ ! -d "tests/browser/node_modules/$m" ]; then
    (cd tests/browser && npm install --no-audit --no-fund --silent)
    break
  fi
done
