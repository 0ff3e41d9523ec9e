#!/usr/bin/env bash
# Installs what storywall needs, builds it with its content pack, and starts it (extra arguments go to storywall).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
exec "${BUILD_DIR:-$root/build}/src/app/storywall" "$@"
