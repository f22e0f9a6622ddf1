#!/usr/bin/env bash
# Builds the Windows executable build-windows/kivano-tv-kurulum.exe: one GUI-subsystem program,
# statically linked, with every asset embedded. Installs what it needs (scripts/install-deps.sh
# --windows), builds static OpenSSL for mingw-w64 once per machine, then cross-builds.
# KIVANO_SKIP_DEPS=1 skips the package check; extra arguments go to CMake (e.g. -DKIVANO_WGT=...).
#
# The same commit gives the same bytes, whatever the folder, user, time or date (see the README's
# "Release"; scripts/check-reproducible.sh checks it). With KIVANO_SIGN_PKCS12 set, the executable
# is then signed with Authenticode (scripts/sign-windows.sh). The last line printed is the SHA-256
# of the final file, in sha256sum's form.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${KIVANO_WINDOWS_BUILD_DIR:-build-windows}"

[ "${KIVANO_SKIP_DEPS:-0}" = 1 ] || scripts/install-deps.sh windows

started=$SECONDS
openssl_prefix=$(scripts/build-openssl-mingw.sh | tail -n 1)
openssl_seconds=$((SECONDS - started))

# Whether a PE file carries a signature: its certificate table (data directory entry 4) is set.
# awk reads all of objdump's output (grep -q would end the pipe early, and pipefail fail it).
signed() {
  x86_64-w64-mingw32-objdump -p "$1" |
    awk '/^Entry 4 / && $3 !~ /^0+$/ { found = 1 } END { exit !found }'
}

started=$SECONDS
# The preset "windows": the mingw toolchain, a Release unity build at -O2, warnings as errors.
# OpenSSL's libraries are looked up anew each time: a build folder made against another cached
# OpenSSL must not keep linking that one.
cmake --preset windows -B "$build_dir" --log-level=WARNING \
  -U OPENSSL_INCLUDE_DIR -U 'OPENSSL_*_LIBRARY' -U 'LIB_EAY*' -U 'SSL_EAY*' \
  -DOPENSSL_ROOT_DIR="$openssl_prefix" "$@"
exe="$build_dir/kivano-tv-kurulum.exe"
# A copy signed by an earlier run is linked anew: the build's own output is always the unsigned
# program, and only that is signed.
if [ -f "$exe" ] && signed "$exe"; then rm -f "$exe"; fi
ninja -C "$build_dir" -j2 kivano-tv-kurulum
echo "OpenSSL: ${openssl_seconds} s; executable: $((SECONDS - started)) s"
# What a rebuild needs to match, published beside a release's SHA-256.
{
  changes=""
  [ -z "$(git status --porcelain 2>/dev/null)" ] || changes=" (with uncommitted changes)"
  echo "commit $(git rev-parse HEAD 2>/dev/null || echo unknown)$changes"
  echo "openssl $(basename "$openssl_prefix")"
  for input in KIVANO_WGT KIVANO_CA_CERT; do
    file=$(sed -n "s/^$input:FILEPATH=//p" "$build_dir/CMakeCache.txt")
    echo "$input $(sha256sum "$file" | cut -d ' ' -f 1) $(basename "$file")"
  done
  dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    mingw-w64-x86-64-dev libz-mingw-w64-dev libboost1.81-dev librsvg2-bin icoutils
} >"$build_dir/build-inputs.txt"
state=unsigned
if [ -n "${KIVANO_SIGN_PKCS12:-}" ]; then
  echo "unsigned build: $(sha256sum "$exe" | cut -d ' ' -f 1) (what a rebuild of this commit gives)"
  scripts/sign-windows.sh "$exe" "$exe"
  state="signed"
fi
echo "$exe: $(stat -c %s "$exe") bytes, $state"
sha256sum "$exe"
