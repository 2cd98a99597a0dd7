#!/usr/bin/env bash
# Builds and runs every test in parallel.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/check_includes.sh
cmake --preset debug >/dev/null
cmake --build --preset debug
jobs=$(nproc)
ctest --test-dir build/debug --output-on-failure -j "$((jobs * 2))" "$@"
