#!/usr/bin/env bash
# Makes the small screenshots of the README (docs/screenshots/) from headless runs of the build in build/
# (or $BUILD_DIR): the home screen, the scan page holding a character, the character choice page, the
# reading page and the listening page. Each is rendered at 540x960 and kept small (270x480, 64 colours).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
app="$build/src/app/storywall"
tool="$build/storywall-tool"
out="$root/docs/screenshots"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

shot() {  # NAME TIME [OPTIONS...]: one headless run on a data folder where the tutorial was already seen
  local name="$1" at="$2"
  shift 2
  local data="$work/data-$name"
  mkdir -p "$data"
  "$tool" records write "$data/config.dat" --config >/dev/null
  "$app" --headless --data-dir "$data" --until "$at" --screenshot-at "$at=$work/$name.png" --size 540x960 \
    --log "$work/$name.log" "$@" 2>/dev/null
}

printf 'at 1\ncamera look 2 1.2\n' >"$work/scan.script"
shot home 6
shot scan 4.2 --scene 1 --set characterNumber=1 --script "$work/scan.script"
shot choice 3 --scene 2 --set characterNumber=2 --set currentTargetId=5 --set currentCharacterId=5 \
  --set oldTargetId=3 --set oldCharacterId=3 --set themeColorId=5
shot reading 3 --scene 3 --set characterNumber=1 --set currentTargetId=4 --set currentCharacterId=4 \
  --set currentAssetId=4 --set themeColorId=4
shot listening 3 --scene 4 --set characterNumber=2 --set currentTargetId=5 --set currentCharacterId=5 \
  --set oldTargetId=3 --set oldCharacterId=3 --set currentAssetId=35 --set themeColorId=5

/usr/bin/python3 - "$work" "$out" home scan choice reading listening <<'PY'
import os
import sys

from PIL import Image

work, out, names = sys.argv[1], sys.argv[2], sys.argv[3:]
for name in names:
    img = Image.open(os.path.join(work, name + ".png")).convert("RGB").resize((270, 480), Image.LANCZOS)
    small = img.quantize(colors=64, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    path = os.path.join(out, name + ".png")
    small.save(path, optimize=True)
    print(f"{path}: {os.path.getsize(path) // 1024} KB")
PY
