#!/usr/bin/env bash
# Builds and runs the tests under AddressSanitizer (use-after-free, double
# free, overflows). Slower than scripts/test.sh; run it after changes to
# lifetimes, coroutines or buffers. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORV_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=address -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address >/dev/null
cmake --build build/asan
export ASAN_OPTIONS=detect_leaks=0
# Left out: the peak-memory check of large uploads (it measures the sanitizer's
# own shadow memory) and the preview cap of a large page (its read runs into the
# fetcher's time limit when the instrumented build runs slow beside the other
# tests). A test that missed a time limit under load gets one more run; a
# memory fault fails every run.
ctest --test-dir build/asan --output-on-failure -j "$(nproc)" --repeat until-pass:2 \
  -E 'ALargeFileIsSentInPiecesWithTheMultipartBytesUnchanged|APageIsReadUpToThePreviewCapAndWhatCameIsKept' "$@"
