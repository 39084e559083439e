#!/usr/bin/env bash
# Sets up the machine, builds everything with warnings as errors, checks the
# formatting and runs every test; then the whole suite again in the AddressSanitizer +
# UBSan and ThreadSanitizer trees, and every fuzz target for a few seconds.
# Usage: scripts/test.sh [extra ctest arguments...]
# TESMO_FUZZ_SECONDS sets the seconds each fuzz target runs (default 30, two at a time).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

step() { echo "test.sh: $* ($(date +%T))"; }

bash scripts/setup.sh
bash scripts/format-check.sh
step "release build and tests"
bash scripts/build.sh release
(cd build/release && ctest --output-on-failure -j "$(nproc)" "$@")
step "sanitizer trees"
bash scripts/sanitize.sh all "$@"
step "fuzz targets"
bash scripts/fuzz.sh "${TESMO_FUZZ_SECONDS:-30}"
step "done"
