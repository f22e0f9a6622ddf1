#!/usr/bin/env bash
# Runs the Windows executable under Wine: every self-test mode against the test fakes, a wizard
# start with its hand-off, and a start while another program holds the wizard's port. Output bytes are compared with the Linux executable's output
# for the same input, so a Windows-only difference (CRLF, code page, lost output of the GUI
# program) shows up. Everything runs inside a network namespace of its own: only its loopback
# and two addresses of 10.77.0.0/24 on a veth pair that leads nowhere, so no packet reaches a
# real network and no other test on this machine competes for the fixed ports.
#
#   scripts/check-windows.sh [build-windows/kivano-tv-kurulum.exe]
#
# The Linux build (KIVANO_LINUX_BUILD_DIR, default build/) supplies the reference executable and
# the fake TV; its targets are built when missing. Exit code 0 when every check passed.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$self")/.."

exe=$(realpath -m "${1:-build-windows/kivano-tv-kurulum.exe}")
linux_build=$(realpath -m "${KIVANO_LINUX_BUILD_DIR:-build}")
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

# --- outer part: prerequisites, then the same script inside a fresh network namespace ---------
if [ -z "${KIVANO_CHECK_NETNS:-}" ]; then
  [ -x "$wine" ] || scripts/install-deps.sh windows || true
  if [ ! -x "$wine" ]; then
    echo "SKIPPED: Wine (wine64) cannot be installed on this machine; Windows checks not run."
    exit 0
  fi
  [ -f "$exe" ] || { echo "$exe is missing; run scripts/build-windows.sh first" >&2; exit 1; }
  [ -f "$linux_build/CMakeCache.txt" ] || cmake --preset dev -B "$linux_build" >/dev/null
  targets=(kivano-tv-kurulum)
  ninja -C "$linux_build" -t targets all | grep -q '^kivano-fake-tv:' && targets+=(kivano-fake-tv)
  ninja -C "$linux_build" -j2 "${targets[@]}" >"${TMPDIR:-/tmp}/kivano-check-build.$$" 2>&1 ||
    { cat "${TMPDIR:-/tmp}/kivano-check-build.$$"; exit 1; }
  rm -f "${TMPDIR:-/tmp}/kivano-check-build.$$"

  ns="kivano-wine-$$"
  if ip netns add "$ns" 2>/dev/null; then
    remove_namespace() {
      local pid
      for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null || true; done
      ip netns del "$ns"
    }
    trap remove_namespace EXIT
    trap 'exit 130' INT TERM
    status=0
    ip netns exec "$ns" env KIVANO_CHECK_NETNS="$ns" KIVANO_LINUX_BUILD_DIR="$linux_build" \
      "$self" "$exe" || status=$?
    exit $status
  fi
  echo "NOTE: no network namespace available; using the host's loopback, the scan is skipped."
  KIVANO_CHECK_NETNS=none KIVANO_LINUX_BUILD_DIR="$linux_build" exec "$self" "$exe"
fi

# --- inner part ---------------------------------------------------------------------------------
native="$linux_build/kivano-tv-kurulum"
fake_tv=$(find "$linux_build" -name kivano-fake-tv -type f -perm -u+x | head -n 1)
work=$(mktemp -d /tmp/kivano-wine-check.XXXXXX)
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
# No wine-mono or wine-gecko install prompts, no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Wine opens URLs with the host's xdg-open: record them instead.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$1" >> "%s/browser-urls"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

background=()
cleanup() {
  local pid
  for pid in "${background[@]}"; do kill "$pid" 2>/dev/null || true; done
  timeout 20 "$wineserver" -k 2>/dev/null || true
  if [ "${KIVANO_CHECK_KEEP:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

failures=0
pass() { echo "PASS  $1"; }
fail() {
  local name=$1
  shift
  echo "FAIL  $name: $*"
  failures=$((failures + 1))
}
# Runs the Windows executable with a time limit; output as the caller redirects it.
# WIN_EXE runs another copy (the signed one).
win() { timeout -k 5 "${WIN_TIMEOUT:-60}" "$wine" "${WIN_EXE:-$exe}" "$@"; }
# Compares two files byte for byte and reports the first difference.
same_bytes() { cmp "$1" "$2" >/dev/null 2>&1; }
wait_for_port() {  # host port seconds
  local deadline=$((SECONDS + $3))
  until (exec 3<>"/dev/tcp/$1/$2") 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}
start_fake_tv() {  # address log [options...]; waits for its "ready" line
  local address=$1 log=$2
  shift 2
  "$fake_tv" --address "$address" "$@" >"$log" 2>&1 &
  background+=($!)
  local deadline=$((SECONDS + 10))
  until grep -q '^ready ' "$log"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

if [ "$KIVANO_CHECK_NETNS" != none ]; then
  ip link set lo up
  ip link add kv0 type veth peer name kv1
  ip addr add 10.77.0.1/24 dev kv0  # this computer
  ip addr add 10.77.0.9/24 dev kv0  # where the fake TV of the scan listens
  ip link set kv0 up
  ip link set kv1 up
  # A second network of this computer, with a TV of its own.
  ip link add kv2 type veth peer name kv3
  ip addr add 10.78.0.1/24 dev kv2
  ip addr add 10.78.0.9/24 dev kv2
  ip link set kv2 up
  ip link set kv3 up
fi

echo "Windows executable: $exe ($(stat -c %s "$exe") bytes)"

# The program: GUI subsystem, and nothing but system DLLs to load.
headers=$(x86_64-w64-mingw32-objdump -p "$exe")
if grep -q 'Subsystem.*(Windows GUI)' <<<"$headers"; then pass "GUI subsystem"; else
  fail "GUI subsystem" "$(grep Subsystem <<<"$headers")"
fi
foreign=$(grep 'DLL Name:' <<<"$headers" | grep -i -E 'lib|zlib|pthread|gcc|stdc' || true)
if [ -z "$foreign" ]; then pass "self-contained (system DLLs only)"; else
  fail "self-contained" "$foreign"
fi

# Version information, icon and manifest, read back from the executable with icoutils' wrestool
# (resource types 16, 14 and 24).
version_strings=$(wrestool -x --raw --type=16 "$exe" 2>/dev/null | strings -el | tr '\n' '|')
expected_version=$(sed -n 's/^project(kivano_tv_kurulum VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [[ "$version_strings" = *"|ProductName|Kivano TV Kurulum|"* ]] &&
  [[ "$version_strings" = *"|FileDescription|Kivano TV Kurulum|"* ]] &&
  [[ "$version_strings" = *"|ProductVersion|$expected_version|"* ]]; then
  pass "version resource: $(tr '|' ' ' <<<"${version_strings#*StringFileInfo|}" | cut -c 1-200)"
else
  fail "version resource" "${version_strings:-none}"
fi
wrestool -x --type=14 -o "$work/program.ico" "$exe" 2>/dev/null || true
icon_sizes=$(icotool -l "$work/program.ico" 2>/dev/null | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | tr '\n' ' ')
if [[ " $icon_sizes" = *" 16 "* ]] && [[ " $icon_sizes" = *" 256 "* ]]; then
  pass "icon: sizes ${icon_sizes% }"
else
  fail "icon" "sizes: ${icon_sizes:-none}"
fi
manifest=$(wrestool -x --raw --type=24 "$exe" 2>/dev/null | tr -d '\r')
if grep -q '<activeCodePage[^>]*>UTF-8</activeCodePage>' <<<"$manifest" &&
  grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$manifest" &&
  [ "$(grep -c '<supportedOS Id=' <<<"$manifest")" = 4 ]; then
  pass "manifest: UTF-8 code page, asInvoker, 4 supported OS ids"
else
  fail "manifest" "$(head -c 300 <<<"$manifest")"
fi

started=$SECONDS
boot=0
timeout -k 5 180 "$wine" wineboot -i >"$work/wineboot.log" 2>&1 || boot=$?
if [ $boot != 0 ]; then  # seen once on a loaded machine: one more try in a clean prefix
  timeout 20 "$wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  boot=0
  timeout -k 5 180 "$wine" wineboot -i >"$work/wineboot.log" 2>&1 || boot=$?
fi
if [ $boot = 0 ]; then
  pass "Wine prefix ready ($((SECONDS - started)) s)"
else
  fail "wineboot" "exit $boot: $(tail -n 5 "$work/wineboot.log")"
  exit 1
fi

# Runs one self-test natively and under Wine with the same arguments; both runs must end with the
# expected exit code and write the same bytes to standard output and standard error.
compare_selftest() {  # name expected-exit-code args...
  local name=$1 expected=$2
  shift 2
  local n=0 w=0
  "$native" "$@" >"$work/native.out" 2>"$work/native.err" || n=$?
  win "$@" >"$work/win.out" 2>"$work/win.err" || w=$?
  if [ $n != "$expected" ] || [ $w != "$expected" ]; then
    fail "$name" "exit code $w under Wine, $n natively, $expected expected;" \
      "stderr: $(head -c 300 "$work/win.err")"
  elif ! same_bytes "$work/native.out" "$work/win.out"; then
    fail "$name" "standard output differs: $(cmp "$work/native.out" "$work/win.out" 2>&1 || true)"
  elif ! same_bytes "$work/native.err" "$work/win.err"; then
    fail "$name" "standard error differs: $(head -c 300 "$work/win.err")"
  else
    pass "$name (exit $w, $(stat -c %s "$work/win.out") bytes out)"
  fi
}

# -selftest-auth, the unknown mode word and a missing argument.
compare_selftest "-selftest-auth with credentials" 0 -selftest-auth \
  "access_token=a&userId=b&inputEmailID=kisi%40example.com"
compare_selftest "-selftest-auth without credentials" 0 -selftest-auth "error=access_denied"
compare_selftest "unknown mode word" 1 -selftest-CSR
compare_selftest "-selftest-csr without arguments" 1 -selftest-csr

# Keys made by the openssl CLI: RSA in PKCS #8 DER, and a PEM key that must be refused.
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/key.pem" 2>/dev/null
openssl pkcs8 -topk8 -nocrypt -in "$work/key.pem" -outform DER -out "$work/key.der"
openssl req -new -x509 -key "$work/key.pem" -subj "/CN=Kivano test distributor" -days 2 \
  -out "$work/distributor.pem" 2>/dev/null

compare_selftest "-selftest-csr" 0 -selftest-csr "$work/key.der" "kisi@example.com" "1.0#AbCdEf"
cp "$work/win.out" "$work/request.pem"
if openssl req -in "$work/request.pem" -noout -verify 2>&1 | grep -q "verify OK"; then
  pass "-selftest-csr output verified by openssl req"
else
  fail "-selftest-csr output" "openssl req does not verify it"
fi

# Started the way Explorer starts it (through "start": no standard streams at all), the
# program must still run to its normal end.
code=0
timeout -k 5 60 "$wine" start /wait /unix "$exe" -selftest-csr "$work/key.der" a@b.c 1.0#x \
  </dev/null >"$work/start.out" 2>&1 || code=$?
if [ $code = 0 ]; then pass "started without standard streams (exit 0)"; else
  fail "started without standard streams" "exit $code: $(head -c 300 "$work/start.out")"
fi
compare_selftest "-selftest-csr with a PEM key" 1 -selftest-csr "$work/key.pem" "a@b.c" "1.0#x"

# -selftest-resign writes a file: both runs must write the same package.
n=0 w=0
"$native" -selftest-resign "$work/key.der" "$work/distributor.pem" "$work/native.wgt" \
  2>"$work/native.err" || n=$?
win -selftest-resign "$work/key.der" "$work/distributor.pem" "$work/win.wgt" \
  2>"$work/win.err" || w=$?
if [ $n != 0 ] || [ $w != 0 ]; then
  fail "-selftest-resign" "exit $w under Wine, $n natively: $(head -c 300 "$work/win.err")"
elif ! same_bytes "$work/native.wgt" "$work/win.wgt"; then
  fail "-selftest-resign" "packages differ: $(cmp "$work/native.wgt" "$work/win.wgt" 2>&1 || true)"
elif ! unzip -tq "$work/win.wgt" >/dev/null; then
  fail "-selftest-resign" "unzip -t refuses the package"
else
  pass "-selftest-resign ($(stat -c %s "$work/win.wgt") bytes, same as native)"
fi

# Non-ASCII paths: key, certificate and output file under a folder named "Gökçe Ünal", the
# output's name with letters that no Western code page holds. The arguments reach the program
# as UTF-16 (Wine converts the UTF-8 command line), and files are opened by their wide names.
unicode_dir="$work/Gökçe Ünal"
mkdir -p "$unicode_dir"
cp "$work/key.der" "$unicode_dir/anahtar.der"
cp "$work/distributor.pem" "$unicode_dir/sertifika.pem"
w=0
LC_ALL=C.UTF-8 win -selftest-csr "$unicode_dir/anahtar.der" "kişi@örnek.com" "1.0#ĞÜŞ" \
  >"$work/unicode.out" 2>"$work/unicode.err" || w=$?
n=0
"$native" -selftest-csr "$unicode_dir/anahtar.der" "kişi@örnek.com" "1.0#ĞÜŞ" \
  >"$work/native.out" 2>/dev/null || n=$?
if [ $w = 0 ] && [ $n = 0 ] && same_bytes "$work/native.out" "$work/unicode.out"; then
  pass "non-ASCII path and arguments: -selftest-csr, same request as native"
else
  fail "non-ASCII -selftest-csr" "exit $w (native $n): $(head -c 300 "$work/unicode.err")"
fi
w=0
LC_ALL=C.UTF-8 win -selftest-resign "$unicode_dir/anahtar.der" "$unicode_dir/sertifika.pem" \
  "$unicode_dir/imzalı paket ğş.wgt" 2>"$work/unicode.err" || w=$?
if [ $w = 0 ] && same_bytes "$unicode_dir/imzalı paket ğş.wgt" "$work/native.wgt"; then
  pass "non-ASCII path: -selftest-resign wrote \"Gökçe Ünal/imzalı paket ğş.wgt\""
else
  fail "non-ASCII -selftest-resign" "exit $w: $(head -c 300 "$work/unicode.err");" \
    "$(ls "$unicode_dir")"
fi
w=0
LC_ALL=C.UTF-8 win -selftest-resign "$unicode_dir/yok.der" "$unicode_dir/sertifika.pem" \
  "$unicode_dir/x.wgt" 2>"$work/unicode.err" || w=$?
"$native" -selftest-resign "$unicode_dir/yok.der" "$unicode_dir/sertifika.pem" \
  "$unicode_dir/x.wgt" 2>"$work/native.err" || true
if [ $w = 1 ] && same_bytes "$work/native.err" "$work/unicode.err"; then
  pass "non-ASCII path in an error message, same as native: $(cat "$work/unicode.err")"
else
  fail "non-ASCII path in an error message" "exit $w: $(head -c 300 "$work/unicode.err")"
fi

# Authenticode, as a release is signed: a test CA and a code-signing certificate made here and
# thrown away with the work folder, a copy signed by scripts/sign-windows.sh (the step
# build-windows.sh takes), and osslsigncode's verdict on it and on a copy with one byte changed.
cat >"$work/signing.cnf" <<'EOF'
[req]
distinguished_name = dn
prompt = no
[dn]
CN = Kivano Wine check code-signing CA
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[leaf]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
EOF
sign_password="Wine check şifre \$RANDOM$RANDOM"
openssl req -x509 -config "$work/signing.cnf" -extensions ca -newkey rsa:2048 -nodes \
  -keyout "$work/sign-ca.key" -out "$work/sign-ca.pem" -days 2 2>/dev/null
openssl req -new -config "$work/signing.cnf" -subj "/CN=Kivano Wine check publisher" \
  -newkey rsa:2048 -nodes -keyout "$work/signer.key" -out "$work/signer.csr" 2>/dev/null
openssl x509 -req -in "$work/signer.csr" -CA "$work/sign-ca.pem" -CAkey "$work/sign-ca.key" \
  -CAcreateserial -extfile "$work/signing.cnf" -extensions leaf -days 2 \
  -out "$work/signer.pem" 2>/dev/null
SIGN_PASSWORD=$sign_password openssl pkcs12 -export -inkey "$work/signer.key" \
  -in "$work/signer.pem" -certfile "$work/sign-ca.pem" -passout env:SIGN_PASSWORD \
  -out "$work/signer.p12"
signed_exe="$work/signed/kivano-tv-kurulum.exe"
mkdir -p "$work/signed"
code=0
KIVANO_SIGN_PKCS12="$work/signer.p12" KIVANO_SIGN_PASSWORD="$sign_password" \
  scripts/sign-windows.sh "$exe" "$signed_exe" >"$work/sign.out" 2>&1 || code=$?
verdict() {  # file CA-file: osslsigncode's exit code, its last line, the digest algorithm
  local out status=0
  out=$(osslsigncode verify -CAfile "$2" -in "$1" 2>&1) || status=$?
  echo "$status $(tail -n 1 <<<"$out")," \
    "$(grep -m 1 -o 'Message digest algorithm *: *[A-Z0-9]*' <<<"$out" | tr -s ' ')"
}
if [ $code != 0 ]; then
  fail "Authenticode signing" "exit $code: $(head -c 300 "$work/sign.out")"
elif grep -qF "$sign_password" "$work/sign.out"; then
  fail "Authenticode signing" "the password appears in the output"
else
  answer=$(verdict "$signed_exe" "$work/sign-ca.pem")
  [[ "$answer" = "0 Succeeded, Message digest algorithm : SHA256" ]] &&
    pass "Authenticode: signed copy verified against the test CA ($answer)" ||
    fail "Authenticode: signed copy" "$answer"
  answer=$(verdict "$signed_exe" /etc/ssl/certs/ca-certificates.crt)
  [[ "$answer" != "0 "* ]] && pass "Authenticode: refused against CAs without the test CA" ||
    fail "Authenticode: other CAs" "$answer"
  # One byte in the middle of the program, turned into its complement.
  cp "$signed_exe" "$work/tampered.exe"
  offset=$(($(stat -c %s "$exe") / 2))
  byte=$(od -An -tu1 -j "$offset" -N 1 "$work/tampered.exe" | tr -d ' ')
  printf "\\$(printf %o $((255 - byte)))" |
    dd of="$work/tampered.exe" bs=1 seek="$offset" conv=notrunc status=none
  answer=$(verdict "$work/tampered.exe" "$work/sign-ca.pem")
  [[ "$answer" != "0 "* ]] && pass "Authenticode: one byte changed, refused ($answer)" ||
    fail "Authenticode: one byte changed" "$answer"
  # Anyone can take the signature off a download and compare it with a build of their own.
  osslsigncode remove-signature -in "$signed_exe" -out "$work/unsigned.exe" >/dev/null 2>&1 || true
  same_bytes "$exe" "$work/unsigned.exe" &&
    pass "Authenticode: without its signature the copy is the build, byte for byte" ||
    fail "Authenticode: signature removed" "$(cmp "$exe" "$work/unsigned.exe" 2>&1 || true)"
  WIN_EXE="$signed_exe" compare_selftest "signed copy: -selftest-csr" 0 \
    -selftest-csr "$work/key.der" "kisi@example.com" "1.0#AbCdEf"
fi

# -selftest-install against the fake TV on 127.0.0.2; once more where nobody listens.
if [ -z "$fake_tv" ]; then
  fail "-selftest-install" "no kivano-fake-tv in $linux_build"
else
  [ -f "$work/win.wgt" ] || head -c 100000 /dev/urandom >"$work/win.wgt"
  if start_fake_tv 127.0.0.2 "$work/fake-tv.log" --save-push "$work/pushed.wgt"; then
    compare_selftest "-selftest-install" 0 -selftest-install 127.0.0.2 "$work/win.wgt"
    grep -q '^\[100%\] done:' "$work/win.out" || fail "-selftest-install" "no [100%] done: line"
    if same_bytes "$work/win.wgt" "$work/pushed.wgt"; then
      pass "-selftest-install: the TV received the package unchanged"
    else
      fail "-selftest-install" "the pushed file differs from the package"
    fi
  else
    fail "-selftest-install" "the fake TV did not start: $(head -c 300 "$work/fake-tv.log")"
  fi
  compare_selftest "-selftest-install without a TV" 1 -selftest-install 127.0.0.3 "$work/win.wgt"
fi

# -selftest-scan only inside our own namespace: host 10.77.0.1, the fake TVs at 10.77.0.9 and,
# on the second network, 10.78.0.9; Windows' adapter list must give both networks.
if [ "$KIVANO_CHECK_NETNS" = none ]; then
  echo "SKIP  -selftest-scan: no network namespace of our own (never scanning a real network)"
elif [ -n "$fake_tv" ] && start_fake_tv 10.77.0.9 "$work/fake-tv-scan.log" &&
  start_fake_tv 10.78.0.9 "$work/fake-tv-scan2.log" --banner "device::Second"; then
  compare_selftest "-selftest-scan" 0 -selftest-scan
  grep -q '^host 10.77.0.1 -> \[{"ip":"10.77.0.9".*},{"ip":"10.78.0.9","banner":"Second"' \
    "$work/win.out" || fail "-selftest-scan" "unexpected output: $(cat "$work/win.out")"
else
  fail "-selftest-scan" "the fake TV did not start"
fi

# TLS trust: Windows' chain engine decides (CryptoAPI, SSL server policy, the host name), from
# inside the handshake; SSL_CERT_FILE adds a test anchor. A server on loopback with a certificate
# of a test CA that starts in no store; the check then adds the CA to Wine's ROOT store (as an
# administrator or Windows' root update would) and at last to its Disallowed store as well.
probe_dir="$(dirname "$exe")/tests/windows"
tls_probe_exe="$probe_dir/kivano-tls-probe.exe"
make_ca() {  # name: a CA and a certificate for localhost and 127.0.0.1 signed by it
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/$1-ca.key" -out "$work/$1-ca.pem" \
    -subj "/CN=Kivano Wine check CA $1" -days 2 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -keyout "$work/$1-server.key" -out "$work/$1-server.csr" \
    -subj "/CN=localhost" 2>/dev/null
  openssl x509 -req -in "$work/$1-server.csr" -CA "$work/$1-ca.pem" -CAkey "$work/$1-ca.key" \
    -CAcreateserial -out "$work/$1-server.pem" -days 2 \
    -extfile <(printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n') \
    2>/dev/null
}
serve_tls() {  # name port
  openssl s_server -quiet -www -accept "127.0.0.1:$2" -cert "$work/$1-server.pem" \
    -key "$work/$1-server.key" >/dev/null 2>&1 &
  background+=($!)
}
make_ca store
make_ca bundle
serve_tls store 8443
serve_tls bundle 8444
# The probe's answer on standard output; its log lines (what Windows said) go to tls-probe.log.
tls_probe() {
  timeout -k 5 60 "$wine" "$tls_probe_exe" "$@" 2>"$work/tls-probe.log" | tr -d '\r' || true
}
windows_said() { grep -o 'TLS: .*' "$work/tls-probe.log" | tr -d '\r' | head -n 1; }
cert_store() {  # store file
  timeout -k 5 60 "$wine" "$probe_dir/kivano-cert-store.exe" "$1" "$2" 2>&1 | tr -d '\r' || true
}
refused() { [[ "$1" = "error: certificate verify failed"* ]]; }
if ! ninja -C "$(dirname "$exe")" kivano-tls-probe kivano-cert-store kivano-port-probe \
  >"$work/probe-build.log" 2>&1; then
  fail "TLS trust" "the check programs do not build: $(tail -n 5 "$work/probe-build.log")"
elif ! wait_for_port 127.0.0.1 8443 10 || ! wait_for_port 127.0.0.1 8444 10; then
  fail "TLS trust" "openssl s_server did not start"
else
  answer=$(tls_probe localhost 8443)
  refused "$answer" && pass "TLS: CA in no store refused ($(windows_said))" ||
    fail "TLS: CA in no store" "$answer"
  answer=$(SSL_CERT_FILE="$work/store-ca.pem" tls_probe localhost 8443)
  [ "$answer" = verified ] && pass "TLS: SSL_CERT_FILE trusted" || fail "TLS: SSL_CERT_FILE" "$answer"

  # Wine fills its ROOT store from the host's CA bundle, which a private mount namespace replaces
  # by the second test CA for one run.
  bundle=/etc/ssl/certs/ca-certificates.crt
  if [ -f "$bundle" ] && unshare -m true 2>/dev/null; then
    answer=$(unshare -m bash -c "mount --bind '$work/bundle-ca.pem' '$bundle' && \
      timeout -k 5 60 '$wine' '$tls_probe_exe' localhost 8444 2>/dev/null" | tr -d '\r' || true)
    [ "$answer" = verified ] && pass "TLS: host CA bundle through Wine's ROOT store trusted" ||
      fail "TLS: host CA bundle through Wine's ROOT store" "$answer"
  else
    echo "SKIP  TLS through the host's CA bundle: no private mount namespace or no $bundle"
  fi

  added=$(cert_store ROOT "$work/store-ca.pem")
  answer=$(tls_probe localhost 8443)
  [ "$added" = added ] && [ "$answer" = verified ] &&
    pass "TLS: CA known only to the Windows ROOT store trusted" ||
    fail "TLS: CA in the Windows ROOT store" "$added; $answer"
  answer=$(tls_probe kivano-other.test 8443 127.0.0.1)
  refused "$answer" && pass "TLS: name not in the certificate refused ($(windows_said))" ||
    fail "TLS: wrong name" "$answer"
  answer=$(tls_probe 127.0.0.1 8443)
  [ "$answer" = verified ] && pass "TLS: address literal in the certificate trusted" ||
    fail "TLS: address literal" "$answer"

  added=$(cert_store Disallowed "$work/store-ca.pem")
  answer=$(tls_probe localhost 8443)
  refused "$answer" && [ "$added" = added ] &&
    pass "TLS: CA in the Disallowed store refused although in ROOT ($(windows_said))" ||
    fail "TLS: Disallowed CA" "$added; $answer"
  answer=$(SSL_CERT_FILE="$work/store-ca.pem" tls_probe localhost 8443)
  refused "$answer" && pass "TLS: SSL_CERT_FILE does not override the Disallowed store" ||
    fail "TLS: Disallowed CA with SSL_CERT_FILE" "$answer"
fi

# The sign-in port: the callback listener claims 4794 exclusively, so a second program cannot
# bind it alongside, not even with SO_REUSEADDR. For comparison, a plain listener on 4795 (no
# socket option, as the listener had before) and the same attempt against it.
port_probe() {
  timeout -k 5 60 "$wine" "$probe_dir/kivano-port-probe.exe" "$@" 2>&1 | tr -d '\r' || true
}
wait_for_listener() {  # port seconds: without connecting to it
  local deadline=$((SECONDS + $2))
  until [ -n "$(ss -Hltn "sport = :$1")" ]; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}
if [ -f "$probe_dir/kivano-port-probe.exe" ]; then
  timeout -k 5 60 "$wine" "$probe_dir/kivano-port-probe.exe" hold 4795 30 >/dev/null 2>&1 &
  background+=($!)
  if wait_for_listener 4795 30; then
    echo "INFO  a plain listener on 4795, second bind with SO_REUSEADDR: $(port_probe bind 4795)"
  fi
  timeout -k 5 60 "$wine" "$probe_dir/kivano-port-probe.exe" signin 30 >"$work/signin.out" 2>&1 &
  signin=$!
  background+=($signin)
  if ! wait_for_listener 4794 30; then
    fail "sign-in port" "the sign-in listener did not start: $(head -c 300 "$work/signin.out")"
  else
    answer=$(port_probe bind 4794)
    [[ "$answer" = refused:* ]] && pass "sign-in port: second bind with SO_REUSEADDR $answer" ||
      fail "sign-in port" "a second program could bind 4794: $answer"
    answer=$(port_probe signin 1)
    [[ "$answer" = "error: giriş dönüş adresi açılamadı (port 4794"* ]] &&
      pass "sign-in port: a second listener fails with the port message" ||
      fail "sign-in port: second listener" "$answer"
  fi
  kill $signin 2>/dev/null || true
fi

# The wizard: serves "/" and the event stream; a second start hands off and ends at once.
wizard=http://127.0.0.1:47940
timeout -k 5 300 "$wine" "$exe" >"$work/wizard.out" 2>"$work/wizard.err" &
first=$!
background+=($first)
if ! wait_for_port 127.0.0.1 47940 60; then
  fail "wizard start" "nothing listens on 127.0.0.1:47940: $(head -c 300 "$work/wizard.err")"
else
  answer=$(curl -s -o "$work/page.html" -w '%{http_code} %{content_type}' --max-time 10 "$wizard/")
  if [ "$answer" = "200 text/html; charset=utf-8" ] && grep -q '<html' "$work/page.html"; then
    pass "wizard serves /"
  else
    fail "wizard serves /" "$answer"
  fi
  curl -s -N -D "$work/events.head" --max-time 3 "$wizard/api/events" >"$work/events" || true
  if grep -qi '^content-type: text/event-stream' "$work/events.head" && [ -s "$work/events" ]; then
    pass "wizard event stream ($(stat -c %s "$work/events") bytes in 3 s)"
  else
    fail "wizard event stream" "$(head -c 300 "$work/events.head")"
  fi

  started=$SECONDS
  second=0
  WIN_TIMEOUT=30 win >/dev/null 2>&1 || second=$?
  if [ $second = 0 ] && [ $((SECONDS - started)) -lt 15 ]; then
    pass "second start hands off (exit 0 after $((SECONDS - started)) s)"
  else
    fail "second start" "exit $second after $((SECONDS - started)) s"
  fi
  if [ -f "$probe_dir/kivano-port-probe.exe" ]; then
    answer=$(port_probe bind 47940)
    [[ "$answer" = refused:* ]] && pass "wizard port: second bind with SO_REUSEADDR $answer" ||
      fail "wizard port" "a second program could bind 47940: $answer"
  fi
  code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 10 "$wizard/" || true)
  [ "$code" = 200 ] && kill -0 $first 2>/dev/null && pass "first copy still serves" ||
    fail "first copy" "answers $code after the hand-off"

  # rundll32 hands the URL to Wine's browser launcher, which calls xdg-open: give it time.
  deadline=$((SECONDS + 30))
  until [ "$(grep -c "^$wizard/\$" "$work/browser-urls" 2>/dev/null)" = 2 ] ||
    [ $SECONDS -ge $deadline ]; do sleep 0.5; done
  opened=$(grep -c "^$wizard/\$" "$work/browser-urls" 2>/dev/null || true)
  if [ "$opened" = 2 ]; then pass "browser opened through rundll32 (twice: start and hand-off)"; else
    fail "browser" "$(cat "$work/browser-urls" 2>/dev/null || echo none) opened"
  fi
  log="$WINEPREFIX/drive_c/users/$(id -un)/Temp/kivano-tv-kurulum.log"
  if grep -q "Kivano TV Kurulum started, host IP" "$log" 2>/dev/null; then
    pass "log file in the Windows temporary directory: $(head -n 1 "$log" | cut -c 21-)"
  else
    fail "log file" "$log has no start-up line"
  fi
fi
kill $first 2>/dev/null || true

# Another program on 47940 (Python's file server, which knows nothing of /api/about) is no copy
# to hand off to: the message (on standard error in place of the message box) and exit code 1,
# no browser.
port_free() {  # port seconds
  local deadline=$((SECONDS + $2))
  until [ -z "$(ss -Hltn "sport = :$1")" ]; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}
held_message="Kivano TV Kurulum başlatılamadı: bu bilgisayardaki başka bir program 47940 bağlantı \
noktasını kullanıyor. O programı kapatın ya da bilgisayarı yeniden başlatıp tekrar deneyin."
mkdir -p "$work/other-program"
if ! port_free 47940 30; then
  fail "port held by another program" "the first copy still holds 47940"
else
  python3 -m http.server --bind 127.0.0.1 --directory "$work/other-program" 47940 \
    >"$work/other-program.log" 2>&1 &
  background+=($!)
  if ! wait_for_port 127.0.0.1 47940 10; then
    fail "port held by another program" "the other program did not start"
  else
    urls_before=$(cat "$work/browser-urls" 2>/dev/null || true)
    code=0
    KIVANO_NOTICE_TO_STDERR=1 WIN_TIMEOUT=30 win >/dev/null 2>"$work/held.err" || code=$?
    urls_after=$(cat "$work/browser-urls" 2>/dev/null || true)
    if [ $code = 1 ] && grep -qF "$held_message" "$work/held.err" &&
      [ "$urls_before" = "$urls_after" ]; then
      pass "port held by another program: the message and exit code 1, no browser"
    else
      fail "port held by another program" "exit $code: $(head -c 400 "$work/held.err")"
    fi
  fi
fi

if [ $failures = 0 ]; then echo "All Windows checks passed."; else echo "$failures Windows check(s) failed."; fi
[ $failures = 0 ]
