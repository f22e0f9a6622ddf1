#!/usr/bin/env bash
# Builds static libcrypto and libssl for 64-bit Windows from Debian's own OpenSSL source package,
# with the mingw-w64 cross compiler, and caches the result:
#   ~/.cache/kivano/openssl-mingw-<debian version>-<recipe key>/{include,lib}
# The key is a hash of everything the bytes depend on (source version, options, cross compiler,
# binutils and mingw headers, this recipe's version), so a cached build is reused only where a new
# one would come out byte for byte the same, and a change of any input builds anew beside it.
# Prints the installation prefix as its last line. Run again: a cached build is reused.
set -euo pipefail

cache_root="${KIVANO_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kivano}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# Raise when the steps below change what lands in the prefix.
recipe=2
cross=x86_64-w64-mingw32
# The paths compiled into the libraries (OPENSSLDIR, ENGINESDIR, MODULESDIR, the flags in
# OpenSSL's "compiler:" text) name this fixed prefix, never the cache folder or the build folder,
# so they are the same on every machine. The program reads nothing from them (see
# docs/windows.md); the files are installed with DESTDIR and moved into the cache.
install_prefix=/kivano-openssl-mingw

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
# (OpenSSL 3.0 has no no-apps or no-docs options yet). no-autoload-config: no openssl.cnf (which
# can load engines and providers) is ever read from the compiled-in OPENSSLDIR, which on Windows
# names a directory any user could create. The program needs a TLS 1.2/1.3 client, X.509, RSA
# and SHA-2: protocols, ciphers and message formats it never uses are left out, which also takes
# an eighth off the build time.
options=(mingw64 no-shared no-tests no-autoload-config
         no-legacy no-engine no-comp no-dtls no-ssl3 no-srp no-psk no-srtp no-sctp no-idea
         no-mdc2 no-rc2 no-rc4 no-rc5 no-md4 no-seed no-camellia no-aria no-sm2 no-sm3 no-sm4
         no-whirlpool no-bf no-cast no-cmp no-cms no-ts no-ct no-gost no-siphash no-ec2m
         no-ui-console no-capieng no-padlockeng no-afalgeng no-ktls)

# What the bytes are made from, apart from the source version.
toolchain=$(dpkg-query -W -f='${Package} ${Version}\n' gcc-mingw-w64-x86-64-posix \
  binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev 2>/dev/null || true)
toolchain+=$'\n'"$("$cross-gcc-posix" --version | head -n 1)"
recipe_text() {  # version
  printf 'recipe %s\nsource openssl %s\noptions %s\nprefix %s\n%s\n' \
    "$recipe" "$1" "${options[*]}" "$install_prefix" "$toolchain"
}
prefix_for() {  # version
  echo "$cache_root/openssl-mingw-$1-$(recipe_text "$1" | sha256sum | cut -c 1-12)"
}

for version in "${versions[@]}"; do
  prefix=$(prefix_for "$version")
  if [ -f "$prefix/.complete" ] && [ "$(cat "$prefix/.complete")" = "$(recipe_text "$version")" ]; then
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
prefix=$(prefix_for "$version")

# OpenSSL's "built on" date is the source package's own (its changelog entry), not today's. The
# build leaves out flags from the environment and uses Debian's deterministic archives (no time
# stamps or owners in ar members, D is the default and said here anyway).
(
  cd "$source_dir"
  export SOURCE_DATE_EPOCH
  SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l debian/changelog -S Timestamp)
  export LC_ALL=C TZ=UTC
  unset CFLAGS CPPFLAGS CXXFLAGS LDFLAGS
  ./Configure "${options[@]}" --prefix="$install_prefix" --libdir=lib \
    CC="$cross-gcc-posix" AR="$cross-ar" ARFLAGS=qcD RANLIB="$cross-ranlib" RC="$cross-windres"
  make -j"$(nproc)" build_libs
  make install_dev DESTDIR="$work/stage"
) >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log" >&2; exit 1; }

# Into the cache in one step, so that a build running meanwhile never sees half a prefix.
mkdir -p "$cache_root"
staged=$(mktemp -d "$cache_root/.openssl-mingw.XXXXXX")
cp -a "$work/stage$install_prefix/include" "$work/stage$install_prefix/lib" "$staged/"
recipe_text "$version" >"$staged/.complete"
chmod 755 "$staged"
if [ -f "$prefix/.complete" ]; then
  rm -rf "$staged"  # another run got there first, with the same bytes
else
  rm -rf "$prefix"
  mv -T "$staged" "$prefix"
fi
echo "OpenSSL $version for mingw-w64 built in $((SECONDS - started)) s: $prefix" >&2
echo "$prefix"
