#!/usr/bin/env bash
# Configures and builds storywall into build/ (or $BUILD_DIR); extra arguments go to cmake.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}"
if [ "$build" = "$root/build" ] && [ -f "$build/compile_commands.json" ]; then
  ln -sf "$build/compile_commands.json" "$root/compile_commands.json"
fi
