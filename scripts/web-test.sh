#!/usr/bin/env bash
# The web version's journeys in headless Chromium with a fake camera (tests/web/run_web_journeys.py): builds the
# desktop version (for its content pack, the camera clip and the pictures to compare with) and the web version,
# then runs every journey of tests/web/journeys and the interrupted-saves check. Its own command: the browser
# runs on software WebGL and the libraries are built from source, which the test command's time on two cores
# cannot hold.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# STORYWALL_DESKTOP_BUILD=DIR takes a desktop build made already (CI: the test command's build-test).
bash "$root/scripts/install-deps.sh" web
desktop="${STORYWALL_DESKTOP_BUILD:-}"
if [ -z "$desktop" ]; then
  bash "$root/scripts/build.sh"
  desktop="$root/build"
fi
STORYWALL_PACK="$desktop/streaming" bash "$root/scripts/web/build.sh"
# Debian's python3, with Pillow for the comparison.
/usr/bin/python3 "$root/tests/web/run_web_journeys.py" --desktop "$desktop" "$@"
