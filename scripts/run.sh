#!/usr/bin/env bash
# Builds if needed and starts Korvani.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset debug >/dev/null
cmake --build --preset debug --target Korvani
exec build/debug/bin/Korvani "$@"
