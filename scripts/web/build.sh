#!/usr/bin/env bash
# Builds the web version into build-web/: the libraries (build-deps.sh, cached in ~/.cache/storywall/web-deps), the content
# folder made from the desktop content pack (build-web/streaming), and the page (build-web/site: the page, its
# scripts, the wasm, the service worker and app manifest, with their precompressed copies).
# STORYWALL_PACK=DIR takes an existing desktop pack (such as build/streaming) instead of building one in
# build-web/native.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="${WEB_BUILD:-$root/build-web}"
jobs="${JOBS:-4}"
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

bash "$root/scripts/web/build-deps.sh"
prefix="$(bash "$root/scripts/web/build-deps.sh" --prefix)"

pack="${STORYWALL_PACK:-}"
if [ -z "$pack" ]; then
  # The content pipeline runs on the desktop build's tool: a build of the libraries and the pack only.
  cmake -S "$root" -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTORYWALL_TESTS=OFF \
    -DSTORYWALL_BENCH=OFF >/dev/null
  cmake --build "$out/native" -j "$jobs" --target content_pack
  pack="$out/native/streaming"
fi
python3 "$root/scripts/web/pack.py" --pack "$pack" --out "$out/streaming"

emcmake cmake -S "$root" -B "$out/app" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DSTORYWALL_WEB_DEPS="$prefix" ${STORYWALL_WEB_CMAKE_ARGS:-} >/dev/null
cmake --build "$out/app" -j "$jobs" --target storywall
mkdir -p "$out/site"
for f in storywall.html storywall.js storywall.worker.js storywall.wasm; do
  # Unchanged files keep their time, and so their ETag and precompressed copies.
  cmp -s "$out/app/src/app/$f" "$out/site/$f" || cp -f "$out/app/src/app/$f" "$out/site/$f"
done
# The app manifest, the service worker and the precompressed copies.
python3 "$root/scripts/web/site.py" --site "$out/site" --streaming "$out/streaming" --worker "$root/src/app/web/sw.js"
echo "web build: $out/site ($(du -sh "$out/site" | cut -f1)), content in $out/streaming"
