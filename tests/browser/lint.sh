#!/bin/sh
# ESLint over the wizard page's script (assets/guide.html) and the page tests, with the rules of
# eslint.config.js beside this file; any finding fails. Extra arguments go to ESLint (--fix).
set -e
cd "$(dirname "$0")/../.."
eslint=tests/browser/node_modules/eslint/bin/eslint.js
[ -f "$eslint" ] || { echo "run 'npm install' in tests/browser first" >&2; exit 1; }
exec node "$eslint" --config tests/browser/eslint.config.js --max-warnings 0 "$@" \
  assets/guide.html tests/browser
