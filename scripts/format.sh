#!/usr/bin/env bash
# Formats the C++ files as .clang-format says: the ones changed since origin/main (default), or all of them
# with --all. The tests check the formatting of every file (tests/architecture/check_format.py).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
if [ "${1:-}" = "--all" ]; then
  files=$(git ls-files -- 'src/*.cpp' 'src/*.h' 'tools/*.cpp' 'tools/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
else
  files=$( (git diff --name-only --diff-filter=d origin/main -- '*.cpp' '*.h'; git ls-files --others --exclude-standard -- '*.cpp' '*.h') | sort -u)
fi
[ -z "$files" ] && exit 0
echo "$files" | xargs clang-format -i --style=file
