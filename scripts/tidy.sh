#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) on every source file of src/ that the desktop build compiles,
# in parallel, with the compile commands of a build folder: bash scripts/tidy.sh BUILD_DIR [JOBS].
# Exits 1 on any finding; without clang-tidy installed it says so and passes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?usage: tidy.sh BUILD_DIR [JOBS]}"
jobs="${2:-$(nproc)}"
tidy="$(command -v clang-tidy || command -v clang-tidy-14 || true)"
if [ -z "$tidy" ]; then
  echo "clang-tidy: not installed (scripts/deps/test.txt); skipped"
  exit 0
fi
# The files the build knows (the browser's *_web.cpp backends compile only with Emscripten).
mapfile -t files < <(python3 - "$build/compile_commands.json" "$root/src/" <<'PY'
import json, sys
seen = set()
for entry in json.load(open(sys.argv[1])):
    f = entry["file"]
    if f.startswith(sys.argv[2]) and f not in seen:
        seen.add(f)
        print(f)
PY
)
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
started=$(date +%s)
if ! printf '%s\n' "${files[@]}" | xargs -P "$jobs" -n 4 "$tidy" -p "$build" --quiet >"$log" 2>&1; then
  grep -E 'warning:|error:' "$log" | sort -u || cat "$log"
  echo "clang-tidy: findings in src/ (see above)"
  exit 1
fi
echo "clang-tidy: ${#files[@]} files of src/ clean in $(( $(date +%s) - started )) s"
