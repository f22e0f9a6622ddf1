#!/usr/bin/env bash
# Builds the Windows executable build-windows/kivano-tv-kurulum.exe: one GUI-subsystem program,
# statically linked, with every asset embedded. Installs what it needs (scripts/install-deps.sh
# --windows), builds static OpenSSL for mingw-w64 once per machine, then cross-builds.
# KIVANO_SKIP_DEPS=1 skips the package check; extra arguments go to CMake (e.g. -DKIVANO_WGT=...).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${KIVANO_WINDOWS_BUILD_DIR:-build-windows}"

[ "${KIVANO_SKIP_DEPS:-0}" = 1 ] || scripts/install-deps.sh windows

started=$SECONDS
openssl_prefix=$(scripts/build-openssl-mingw.sh | tail -n 1)
openssl_seconds=$((SECONDS - started))

started=$SECONDS
toolchain=()
[ -f "$build_dir/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake)
# -O2 as in the Linux builds (g++ 12 at -O3 warns falsely about string concatenation). A unity
# build: each library compiles as one file, which here takes about 40 % off the build.
cmake -S . -B "$build_dir" -G Ninja --log-level=WARNING "${toolchain[@]}" \
  -DOPENSSL_ROOT_DIR="$openssl_prefix" -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" "$@"
ninja -C "$build_dir" -j2 kivano-tv-kurulum
exe="$build_dir/kivano-tv-kurulum.exe"
echo "OpenSSL: ${openssl_seconds} s; executable: $((SECONDS - started)) s"
echo "$exe: $(stat -c %s "$exe") bytes"
