#!/usr/bin/python3
"""Frames drawn by regions over the last frame look like frames drawn whole: real pages (the home page's intro,
breathing buttons and video; the listening page's blob fields) run headless for a few seconds drawing every
changed frame, once by regions and once whole, and their last frames are compared with the render tests'
allowance (a pixel differs beyond 40 levels; at most 0.5 % of them and a mean difference of 3).

usage: regions_match_whole.py --program STORYWALL --tool STORYWALL_TOOL --work DIR
"""
import argparse
import os
import subprocess
import sys

from PIL import Image, ImageChops

TWO = ["--set", "characterNumber=2", "--set", "currentTargetId=5", "--set", "currentCharacterId=5",
       "--set", "oldTargetId=3", "--set", "oldCharacterId=3", "--set", "themeColorId=5"]
PAGES = [("home", 0, [], (0.8, 1.4, 3.0)), ("listening", 4, TWO + ["--set", "currentAssetId=35"], (0.5, 2.0))]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--tool", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    failed = False
    for name, scene, opts, times in PAGES:
        for mode in ("regions", "whole"):
            data = os.path.join(a.work, f"data-{name}-{mode}")
            os.makedirs(data, exist_ok=True)
            subprocess.run([a.tool, "records", "write", os.path.join(data, "config.dat"), "--config"], check=True,
                           stdout=subprocess.DEVNULL)
            cmd = [a.program, "--headless", "--scene", str(scene), "--size", "216x384", "--data-dir", data,
                   "--until", str(times[-1]), "--draw-frames"] + opts
            for at in times:
                cmd += ["--screenshot-at", f"{at}={a.work}/{name}-{at}-{mode}.png"]
            if mode == "whole":
                cmd.append("--whole-frames")
            subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for at in times:
            pair = [Image.open(f"{a.work}/{name}-{at}-{mode}.png").convert("RGB") for mode in ("regions", "whole")]
            diff = list(ImageChops.difference(*pair).getdata())
            beyond = sum(1 for p in diff if max(p) > 40) / len(diff) * 100
            mean = sum(sum(p) for p in diff) / (3 * len(diff))
            ok = beyond <= 0.5 and mean <= 3
            print(f"{name} at {at} s: {beyond:.3f} % of pixels beyond 40 levels, mean difference {mean:.3f}: "
                  f"{'the same' if ok else 'DIFFERENT'} ({a.work}/{name}-{at}-regions.png, -whole.png)")
            failed = failed or not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
