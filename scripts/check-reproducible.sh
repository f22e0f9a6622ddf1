#!/usr/bin/env bash
# Checks that one commit gives the same Windows executable, byte for byte, wherever it is built:
# builds the executable twice from the commit's files (git archive) in two folders of
# different path length, the second also with another build folder name, home folder, OpenSSL
# cache folder, time zone, locale and umask, both unsigned, and compares the two files; then
# builds OpenSSL for mingw-w64 once more in a scratch cache and compares it with the cached one.
#
#   scripts/check-reproducible.sh [COMMIT]      (default HEAD; uncommitted changes are not used)
#
# Takes about as long as two clean Windows builds and one OpenSSL build; not part of
# scripts/test.sh. KIVANO_REPRO_KEEP=1 keeps the scratch folders. Exit code 0 when both builds
# are the same.
set -euo pipefail
cd "$(dirname "$0")/.."
commit=$(git rev-parse --verify "${1:-HEAD}^{commit}")
started=$SECONDS
say() { echo "[$((SECONDS - started)) s] $*"; }

[ "${KIVANO_SKIP_DEPS:-0}" = 1 ] || scripts/install-deps.sh windows
work=$(mktemp -d /tmp/kivano-repro.XXXXXX)
cleanup() {
  if [ "${KIVANO_REPRO_KEEP:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
# Two folders whose paths differ in length, so that any path left in the program moves its bytes.
folder_a="$work/a"
folder_b="$work/a-second-folder-with-a-much-longer-name/kivano-tv-kurulum"
for folder in "$folder_a" "$folder_b"; do
  mkdir -p "$folder"
  git archive --format=tar "$commit" | tar -x -C "$folder"
done
say "commit $commit unpacked into $folder_a and $folder_b"

cached=$(KIVANO_SKIP_DEPS=1 "$folder_a/scripts/build-openssl-mingw.sh" | tail -n 1)
say "OpenSSL in $cached"

# The executable, twice; both use the cached OpenSSL. Signing is off: a signature differs with
# every signing by design (and with the certificate).
build() {  # folder build-folder cache [environment...]
  local folder=$1 build_dir=$2 cache=$3
  shift 3
  (cd "$folder" && env -u KIVANO_SIGN_PKCS12 "$@" KIVANO_SKIP_DEPS=1 \
    KIVANO_WINDOWS_BUILD_DIR="$build_dir" KIVANO_CACHE_DIR="$cache" \
    nice -n 5 scripts/build-windows.sh) >"$work/build-$(basename "$build_dir").log" 2>&1 ||
    { tail -n 30 "$work/build-$(basename "$build_dir").log" >&2; return 1; }
  tail -n 1 "$work/build-$(basename "$build_dir").log" | cut -d ' ' -f 1
}
sha_a=$(build "$folder_a" build-windows "$(dirname "$cached")")
say "first build:  $sha_a  ($folder_a/build-windows)"
# The second build as another user would make it: its own home and a copy of the OpenSSL cache
# in another place (the include path names it).
mkdir -p "$work/home-of-another-user/.cache/kivano"
cp -a "$cached" "$work/home-of-another-user/.cache/kivano/"
sha_b=$( (umask 077 && build "$folder_b" out/windows-release \
  "$work/home-of-another-user/.cache/kivano" HOME="$work/home-of-another-user" \
  TZ=Pacific/Kiritimati LANG=C LC_ALL=C) )
say "second build: $sha_b  ($folder_b/out/windows-release)"

exe_a="$folder_a/build-windows/kivano-tv-kurulum.exe"
exe_b="$folder_b/out/windows-release/kivano-tv-kurulum.exe"
if [ "$sha_a" != "$sha_b" ] || ! cmp -s "$exe_a" "$exe_b"; then
  say "NOT reproducible: $(cmp -l "$exe_a" "$exe_b" | wc -l) bytes differ; the first ones:"
  cmp -l "$exe_a" "$exe_b" | head -n 20
  KIVANO_REPRO_KEEP=1
  exit 1
fi
say "the same executable: $(stat -c %s "$exe_a") bytes"

# OpenSSL: the cached build and a second one in a scratch cache, built in another temporary
# folder, must hold the same files.
mkdir -p "$work/openssl-tmp-folder-of-another-length"
rebuilt=$(TMPDIR="$work/openssl-tmp-folder-of-another-length" KIVANO_CACHE_DIR="$work/cache" \
  "$folder_b/scripts/build-openssl-mingw.sh" | tail -n 1)
listing() { (cd "$1" && find . -type f | LC_ALL=C sort | xargs sha256sum); }
if ! diff <(listing "$cached") <(listing "$rebuilt") >"$work/openssl.diff"; then
  say "OpenSSL differs when rebuilt:"
  cat "$work/openssl.diff"
  exit 1
fi
say "OpenSSL rebuilt: the same $(listing "$rebuilt" | wc -l) files ($(basename "$rebuilt"))"
say "reproducible: SHA-256 $sha_a"
