#!/usr/bin/env bash
# Signs a Windows executable with Authenticode (SHA-256 digest) using Debian's osslsigncode:
#   KIVANO_SIGN_PKCS12=publisher.p12 KIVANO_SIGN_PASSWORD=... \
#     [KIVANO_SIGN_TIMESTAMP_URL=http://timestamp.example] scripts/sign-windows.sh IN.exe OUT.exe
# The PKCS #12 file holds the code-signing certificate, its key and, best, the intermediate
# certificates. The password never reaches a command line (where any user could read it) nor the
# output: osslsigncode reads it from a pipe. With a time-stamping server (RFC 3161) the signature
# stays valid after the certificate expires. scripts/build-windows.sh calls this when
# KIVANO_SIGN_PKCS12 is set.
set -euo pipefail
in=$1
out=$2
p12="${KIVANO_SIGN_PKCS12:?KIVANO_SIGN_PKCS12 names no PKCS #12 file}"
[ -r "$p12" ] || { echo "cannot read the PKCS #12 file $p12" >&2; exit 1; }

args=(sign -pkcs12 "$p12" -h sha256 -n "Kivano TV Kurulum")
[ -z "${KIVANO_SIGN_TIMESTAMP_URL:-}" ] || args+=(-ts "$KIVANO_SIGN_TIMESTAMP_URL")
tmp="$out.signing.$$"
trap 'rm -f "$tmp" "$tmp.log"' EXIT
rm -f "$tmp"
status=0
if [ -n "${KIVANO_SIGN_PASSWORD:-}" ]; then
  osslsigncode "${args[@]}" -readpass /dev/fd/3 -in "$in" -out "$tmp" \
    3< <(printf '%s' "$KIVANO_SIGN_PASSWORD") >"$tmp.log" 2>&1 || status=$?
else
  osslsigncode "${args[@]}" -in "$in" -out "$tmp" >"$tmp.log" 2>&1 || status=$?
fi
if [ $status != 0 ]; then
  echo "osslsigncode could not sign $in (exit $status):" >&2
  cat "$tmp.log" >&2
  rm -f "$tmp.log"
  exit 1
fi
rm -f "$tmp.log"
chmod --reference="$in" "$tmp"
mv -f "$tmp" "$out"
stamp=""
[ -z "${KIVANO_SIGN_TIMESTAMP_URL:-}" ] || stamp=", time stamp from $KIVANO_SIGN_TIMESTAMP_URL"
echo "signed with $p12 (Authenticode, SHA-256$stamp)"
