#!/usr/bin/env bash
# Builds the program and starts the wizard (it opens http://127.0.0.1:47940/ in the browser).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON >/dev/null
cmake --build build --target kivano-tv-kurulum
exec build/kivano-tv-kurulum "$@"
