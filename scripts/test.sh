#!/usr/bin/env bash
# Installs what storywall needs, builds with warnings as errors, runs every test, then the unit and scene
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
jobs="${JOBS:-$(nproc)}"

BUILD_DIR="$root/build-test" bash "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTORYWALL_WERROR=ON -DSTORYWALL_FUZZ=ON
ctest --test-dir "$root/build-test" --output-on-failure -j "$jobs"

if [ "${STORYWALL_SKIP_SANITIZE:-0}" != "1" ]; then
  BUILD_DIR="$root/build-asan" bash "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Debug -DSTORYWALL_WERROR=ON \
    -DSTORYWALL_SANITIZE=ON -DSTORYWALL_BENCH=OFF -DSTORYWALL_CONTENT=OFF
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -L 'unit|scene'
fi
