#!/usr/bin/python3
"""Starts the real window under Xvfb on the home screen for 5 s of real time, takes a screenshot, and checks
that the run quit cleanly, that the picture is not blank, and that the loop was paced (no busy loop).

usage: window_check.py STORYWALL ASSETS WORKDIR
"""
import os
import re
import shutil
import subprocess
import sys

from PIL import Image, ImageStat

SECONDS = 5
# A paced loop draws at most the display's rate (Xvfb reports none: 60 Hz); a busy loop draws far more.
MAX_FPS = 75


def fail(message, log=""):
    print(f"window check: {message}")
    if log:
        print(log[-3000:])
    sys.exit(1)


def main():
    program, assets, work = sys.argv[1:4]
    if not shutil.which("xvfb-run"):
        fail("xvfb-run is missing (the package xvfb, scripts/deps/test.txt)")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "data"))
    shot = os.path.join(work, "home.png")
    log_file = os.path.join(work, "run.log")
    env = dict(os.environ)
    # The X server of xvfb-run, whatever display the machine has; no sound device on a CI machine: the mixer
    # falls back to offline mixing by itself.
    env["SDL_VIDEODRIVER"] = "x11"
    env.pop("WAYLAND_DISPLAY", None)
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 720x1280x24 -nolisten tcp",
           program, "--until", str(SECONDS), "--screenshot-at", f"{SECONDS - 1}={shot}",
           "--assets", assets, "--data-dir", os.path.join(work, "data"), "--camera", "virtual", "--log", log_file]
    try:
        r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, timeout=90)
    except subprocess.TimeoutExpired:
        fail("the window did not quit within 90 s")
    out = r.stdout.decode(errors="replace")
    if r.returncode != 0:
        fail(f"storywall in the window ended with status {r.returncode}", out)
    log = open(log_file, encoding="utf-8", errors="replace").read() if os.path.exists(log_file) else out
    if "window: " not in log or "offscreen" in log.split("window: ", 1)[1].split("\n", 1)[0]:
        fail("no real window was opened", log)
    m = re.search(r"run ended at ([0-9.]+) s after ([0-9]+) frames with status 0", log)
    if not m:
        fail("the run did not end cleanly", log)
    seconds, frames = float(m.group(1)), int(m.group(2))
    if seconds < SECONDS:
        fail(f"the run ended at {seconds} s, before {SECONDS} s", log)
    if frames > MAX_FPS * seconds:
        fail(f"{frames} frames in {seconds:.1f} s: the window loop is not paced", log)
    if not os.path.exists(shot):
        fail("no screenshot was written", log)
    img = Image.open(shot).convert("RGB")
    colours = img.getcolors(maxcolors=1 << 20)
    spread = ImageStat.Stat(img).stddev
    if colours is not None and len(colours) < 64 or max(spread) < 8:
        fail(f"the screenshot is blank ({len(colours or [])} colours, spread {spread})", log)
    print(f"window check: {frames} frames in {seconds:.2f} s, screenshot {img.width}x{img.height} "
          f"with {len(colours) if colours else 'many'} colours")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
