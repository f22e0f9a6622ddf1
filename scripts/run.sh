#!/usr/bin/env bash
# Builds the program and starts the wizard (it opens http://127.0.0.1:47940/ in the browser).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake --preset unity >/dev/null
cmake --build build --target kivano-tv-kurulum
exec build/kivano-tv-kurulum "$@"
