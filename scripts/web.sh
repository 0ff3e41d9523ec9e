#!/usr/bin/env bash
# The web version: installs what it needs, builds it into build-web/ (scripts/web/build.sh) and serves it on
# this machine, printing the address (PORT, default 8080). The page runs in any browser with WebGL 2.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh" web
bash "$root/scripts/web/build.sh"
exec python3 "$root/scripts/web/serve.py" --site "$root/build-web/site" --streaming "$root/build-web/streaming" \
  --port "${PORT:-8080}"
