#!/bin/sh
# Runs the page tests (all *.test.js, or the files given) one file after the other, inside a
# network namespace of their own that holds only a loopback device. The wizard started by the
# real-server test scans "the host's network" from its search screen; in here that network does
# not exist, so nothing can leave the machine. Without the rights for a namespace the tests still
# run, and the real-server test skips itself.
set -e
cd "$(dirname "$0")"
if [ "$1" != --inside ]; then
  if unshare --net true 2>/dev/null; then
    exec unshare --net -- "$0" --inside "$@"
  fi
  echo "note: no network namespace available (needs root); the real-server test will skip" >&2
else
  shift
  ip link set lo up
fi
for m in playwright-core puppeteer-core axe-core; do
  [ -d "node_modules/$m" ] || { echo "run 'npm install' in tests/browser first" >&2; exit 1; }
done
[ $# -gt 0 ] || set -- *.test.js
# This reporter ends with the failed tests and their errors, where a log excerpt shows them.
exec node --test --test-concurrency=1 --test-reporter=spec "$@"
