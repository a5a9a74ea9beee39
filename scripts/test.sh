#!/usr/bin/env bash
# Checks the format, runs the fuzzers for a bounded time (scripts/fuzz.sh),
# then builds the whole project and runs every test twice: as built, and
# again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

scripts/check-format.sh
scripts/fuzz.sh

for preset in default sanitize; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done
