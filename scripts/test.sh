#!/usr/bin/env bash
# Builds and runs every test in parallel.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/check_includes.sh
scripts/check_await_temporaries.py
# The fuzz run (label "fuzz", bounded to under a minute) is part of the suite.
cmake --preset debug -DKORV_BUILD_FUZZ=ON >/dev/null
cmake --build --preset debug
jobs=$(nproc)
ctest --test-dir build/debug --output-on-failure -j "$((jobs * 2))" "$@"
