#!/usr/bin/env bash
# Builds static libcrypto and libssl for 64-bit Windows from Debian's own OpenSSL source package,
# with the mingw-w64 cross compiler, and caches the result per machine and version:
#   ~/.cache/kivano/openssl-mingw-<debian version>/{include,lib}
# Prints the installation prefix as its last line. Run again: a cached build is reused.
set -euo pipefail

cache_root="${KIVANO_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kivano}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# Source packages come from the same Debian archive as the machine's binary packages: a separate
# deb-src entry for the URIs and suites of the machine's own deb822 sources.
ensure_deb_src() {
  local list=/etc/apt/sources.list.d/kivano-deb-src.sources
  if apt-cache showsrc openssl 2>/dev/null | grep -q '^Version:'; then return; fi
  if [ ! -f "$list" ]; then
    local original=/etc/apt/sources.list.d/debian.sources
    [ -f "$original" ] || { echo "no $original to take the archive from" >&2; exit 1; }
    sed -e 's/^Types:.*/Types: deb-src/' "$original" | $SUDO tee "$list" >/dev/null
  fi
  $SUDO apt-get update -qq
}

ensure_deb_src
# Newest first. A version the archive lists may still be missing from a mirror: fall back.
mapfile -t versions < <(apt-cache showsrc openssl | awk '/^Version:/ {print $2}' | sort -rV)
# Only the two static libraries: build_libs and install_dev skip programs and documentation
# (OpenSSL 3.0 has no no-apps or no-docs options yet). no-autoload-config: the compiled-in
# OPENSSLDIR is a path of this machine, which on Windows names a directory any user could create;
# no openssl.cnf (which can load engines and providers) is ever read from it. The program needs a
# TLS 1.2/1.3 client, X.509, RSA and SHA-2: protocols, ciphers and message formats it never uses
# are left out, which also takes an eighth off the build time.
options=(mingw64 no-shared no-tests no-autoload-config
         no-legacy no-engine no-comp no-dtls no-ssl3 no-srp no-psk no-srtp no-sctp no-idea
         no-mdc2 no-rc2 no-rc4 no-rc5 no-md4 no-seed no-camellia no-aria no-sm2 no-sm3 no-sm4
         no-whirlpool no-bf no-cast no-cmp no-cms no-ts no-ct no-gost no-siphash no-ec2m
         no-ui-console no-capieng no-padlockeng no-afalgeng no-ktls)
for version in "${versions[@]}"; do
  prefix="$cache_root/openssl-mingw-$version"
  if [ "$(cat "$prefix/.complete" 2>/dev/null)" = "${options[*]}" ]; then
    echo "OpenSSL $version for mingw-w64: cached in $prefix" >&2
    echo "$prefix"
    exit 0
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
started=$SECONDS
source_dir=""
for version in "${versions[@]}"; do
  if (cd "$work" && apt-get source -qq "openssl=$version" >/dev/null 2>&1); then
    source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'openssl-*' | head -n 1)
    break
  fi
  echo "openssl $version: source not available, trying an older one" >&2
  rm -rf "${work:?}"/*
done
[ -n "$source_dir" ] || { echo "could not fetch Debian's openssl source" >&2; exit 1; }
prefix="$cache_root/openssl-mingw-$version"

cross=x86_64-w64-mingw32
rm -rf "$prefix"
(
  cd "$source_dir"
  ./Configure "${options[@]}" --prefix="$prefix" --libdir=lib \
    CC="$cross-gcc-posix" AR="$cross-ar" RANLIB="$cross-ranlib" RC="$cross-windres"
  make -j"$(nproc)" build_libs
  make install_dev
) >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log" >&2; exit 1; }
echo "${options[*]}" >"$prefix/.complete"
echo "OpenSSL $version for mingw-w64 built in $((SECONDS - started)) s: $prefix" >&2
echo "$prefix"
