#!/usr/bin/env bash
# Installs what storywall needs, builds with warnings as errors, runs every test, then the unit and scene
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and the tests that start threads under
# ThreadSanitizer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
jobs="${JOBS:-$(nproc)}"

BUILD_DIR="$root/build-test" bash "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTORYWALL_WERROR=ON -DSTORYWALL_FUZZ=ON
ctest --test-dir "$root/build-test" --output-on-failure -j "$jobs"
# The bug and performance checks of .clang-tidy on src/, with the first build's compile commands.
bash "$root/scripts/tidy.sh" "$root/build-test" "$jobs"

if [ "${STORYWALL_SKIP_SANITIZE:-0}" != "1" ]; then
  BUILD_DIR="$root/build-asan" bash "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Debug -DSTORYWALL_WERROR=ON \
    -DSTORYWALL_SANITIZE=ON -DSTORYWALL_BENCH=OFF -DSTORYWALL_CONTENT=OFF
  # The sanitizer build makes no content pack of its own: its scene tests read the first build's.
  if [ ! -e "$root/build-asan/streaming" ]; then ln -s "$root/build-test/streaming" "$root/build-asan/streaming"; fi
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -L 'unit|scene'
fi

if [ "${STORYWALL_SKIP_SANITIZE:-0}" != "1" ]; then
  # Only what starts threads: the log and the worker pool, picture decoding off the main thread, the tracker
  # system, audio and the analytics sender.
  tsan_tests=(platform/engine/engine_tests scenes/kit/scenes_kit_test core/core_tests platform/ar/ar_system_test
              platform/audio/audio_clip_test platform/audio/audio_source_test platform/analytics/analytics_test)
  cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTORYWALL_WERROR=ON \
    -DSTORYWALL_SANITIZE_THREAD=ON -DSTORYWALL_BENCH=OFF -DSTORYWALL_CONTENT=OFF >/dev/null
  cmake --build "$root/build-tsan" -j "$jobs" --target "${tsan_tests[@]##*/}"
  passed=0
  failed=0
  for t in "${tsan_tests[@]}"; do
    echo "ThreadSanitizer: $t"
    if (cd "$root/build-tsan/tests/${t%/*}" &&
        TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
        "$root/build-tsan/tests/$t" --gtest_brief=1); then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
    fi
  done
  echo "ThreadSanitizer: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
fi
