#!/usr/bin/env python3
"""What each page costs while nobody touches it: frames drawn and screens of pixels shaded per second of game
time (the renderer's own counters, --frame-stats), the CPU of a drawn frame at 540x960 and 1080x1920, and the
CPU the real window uses in 60 s on the home page under Xvfb beside the floor program drawing a full-screen
clear at 60 frames a second. Mesa's software GL on two threads unless LP_NUM_THREADS says otherwise.

usage: bench/render/resting.py [BUILD_DIR] [--seconds S] [--binary OTHER] [--whole] [--no-window]
                               [--pages home,scan,...] [--window-seconds S]
  --binary: another storywall measured the same way (an older build, for before / after);
  --whole: draw every changed frame whole (--whole-frames), the figure without redrawing by region.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "bench/pages"))
import figures  # noqa: E402  (the pages and their options)

# (name, scene, options, script before the untouched stretch or None, when that stretch begins)
PAGES = [
    ("home", 0, [], None, 0),
    ("scan", 1, ["--set", "characterNumber=1"], "at 0.5\ncamera look 4 1.2\n", 0),
    ("choice", 2, figures.TWO, None, 0),
    ("reading", 3, figures.ONE + ["--set", "currentAssetId=4"], None, 0),
    ("listening", 4, figures.TWO + ["--set", "currentAssetId=35"], None, 0),
    # Put down flat: the night light comes on 3 s later.
    ("night light", 4, figures.TWO + ["--set", "currentAssetId=35"], "at 0.5\naccel 0 0 -1\n", 4),
    # Through the settings pop-up and the gate (its answer read from a snapshot first: see gate_script).
    ("parents' corner", 0, [], "GATE", 9),
]


def run(cmd, env=None):
    with tempfile.TemporaryFile() as err:
        p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=err, env=env)
        _, status, usage = os.wait4(p.pid, 0)
        err.seek(0)
        return os.waitstatus_to_exitcode(status), usage.ru_utime + usage.ru_stime, err.read().decode()


def stats(log):
    m = re.search(r"frame stats: (\d+) frames drawn of (\d+); screens shaded ([0-9.e+-]+), copied ([0-9.e+-]+)",
                  log)
    if not m:
        return None
    return int(m.group(1)), int(m.group(2)), float(m.group(3)), float(m.group(4))


GATE_OPEN = "at 3.5\nclick @SettingPanelController.open\nwait 1\nclick @Canvas/settingPanel/parentsBtn\nwait 0.5\n"


def gate_script(binary, tool, tmp):
    """The clicks that open the parents' corner: the gate's digits (`words`, as its buttons show them) and
    the answer asked (`responseNum`) from a snapshot of the same run, the seed's."""
    data = figures.tutorial_seen(tool, os.path.join(tmp, "data-gate"))
    path, snap = os.path.join(tmp, "gate.script"), os.path.join(tmp, "gate.json")
    with open(path, "w") as f:
        f.write(GATE_OPEN)
    run([binary, "--headless", "--data-dir", data, "--script", path, "--until", "5.2", "--snapshot-at",
         f"5.1={snap}"])
    text = open(snap).read()
    words = re.search(r'"words": *"([0-9]*)"', text).group(1)
    answer = re.search(r'"responseNum": *"([0-9]*)"', text).group(1)
    clicks = "".join(f"click @CaptchaScreen.btns.{words.index(d)}\nwait 0.4\n" for d in answer)
    return GATE_OPEN + clicks + "wait 1.2\nexpect node[ParentsCorner.parentContainer].active == true\n"


def page_command(binary, tool, tmp, page, until, size, extra):
    name, scene, opts, script, _ = page
    if script == "GATE":
        script = gate_script(binary, tool, tmp)
    data = figures.tutorial_seen(tool, os.path.join(tmp, f"data-{scene}-{len(name)}"))
    cmd = [binary, "--headless", "--scene", str(scene), "--until", str(until), "--data-dir", data,
           "--size", size] + opts + extra
    if script:
        path = os.path.join(tmp, f"page-{scene}-{len(name)}.script")
        with open(path, "w") as f:
            f.write(script)
        cmd += ["--script", path]
    return cmd


def resting(binary, tool, tmp, page, seconds, size, whole):
    """Frames drawn, screens shaded and copied per second of game time over `seconds` untouched, and the CPU
    per drawn frame (the run drawing minus the same run not drawing)."""
    begin = page[4]
    mode = ["--whole-frames"] if whole else []
    totals = []
    for until in ([begin] if begin > 0 else []) + [begin + seconds]:
        status, cpu, log = run(page_command(binary, tool, tmp, page, until, size,
                                            ["--draw-frames", "--frame-stats"] + mode))
        s = stats(log)
        if status != 0 or s is None:
            return None
        totals.append((s, cpu))
    (drawn, frames, shaded, copied), draw_cpu = totals[-1]
    if len(totals) == 2:
        (d0, f0, s0, c0), _ = totals[0]
        drawn, frames, shaded, copied = drawn - d0, frames - f0, shaded - s0, copied - c0
    # The CPU of drawing, from the whole run (counting pixels costs some CPU: measured without it).
    _, plain_cpu, _ = run(page_command(binary, tool, tmp, page, begin + seconds, size, []))
    _, timed_cpu, timed_log = run(page_command(binary, tool, tmp, page, begin + seconds, size,
                                               ["--draw-frames"] + mode))
    m = re.search(r"frames drawn: (\d+)", timed_log)
    all_drawn = int(m.group(1)) if m else 1
    per_frame = (timed_cpu - plain_cpu) / max(all_drawn, 1) * 1000
    return {"drawn": drawn / seconds, "frames": frames, "shaded": shaded / max(frames, 1),
            "copied": copied / max(frames, 1), "cpu_ms": per_frame}


def window_cpu(binary, tool, floor, tmp, seconds):
    """CPU seconds of the home page in a real window under Xvfb, and of the floor at 60 frames a second."""
    if not shutil.which("Xvfb"):
        return None
    display = ":%d" % (90 + os.getpid() % 800)
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(1.5)
        env = dict(os.environ, DISPLAY=display)
        env.pop("SDL_VIDEODRIVER", None)
        data = figures.tutorial_seen(tool, os.path.join(tmp, "window-home"))
        _, app, log = run([binary, "--until", str(seconds), "--data-dir", data, "--frame-stats"], env)
        s = stats(log)
        _, fl, _ = run([floor, "--frames", str(int(seconds * 60)), "--rate", "60"], env)
        return app, fl, s
    finally:
        xvfb.kill()
        xvfb.wait()


def main():
    os.environ.setdefault("LP_NUM_THREADS", "2")
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--window-seconds", type=float, default=60)
    ap.add_argument("--binary")
    ap.add_argument("--whole", action="store_true")
    ap.add_argument("--no-window", action="store_true")
    ap.add_argument("--no-sizes", action="store_true", help="only 540x960")
    ap.add_argument("--pages", help="comma-separated page names (default: all)")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    binary = os.path.abspath(a.binary) if a.binary else os.path.join(build, "src/app/storywall")
    tool = os.path.join(build, "storywall-tool")
    floor = os.path.join(build, "bench/startup/storywall_floor")
    wanted = set(a.pages.split(",")) if a.pages else None
    sizes = ["540x960"] if a.no_sizes else ["540x960", "1080x1920"]
    with tempfile.TemporaryDirectory() as tmp:
        print(f"untouched for {a.seconds:g} s of game time, {'whole frames' if a.whole else 'by region'}:")
        print("| page | size | frames drawn a second | screens shaded a frame | screens copied a frame |"
              " drawn frame CPU (ms) |")
        print("|---|---|---:|---:|---:|---:|")
        for page in PAGES:
            if wanted and page[0] not in wanted:
                continue
            cpu = {}
            for size in sizes:
                r = resting(binary, tool, tmp, page, a.seconds, size, a.whole)
                if r is None:
                    print(f"| {page[0]} | {size} | (the run failed) | | | |")
                    continue
                cpu[size] = r["cpu_ms"]
                print(f"| {page[0]} | {size} | {r['drawn']:.1f} | {r['shaded']:.2f} | {r['copied']:.2f} |"
                      f" {r['cpu_ms']:.1f} |")
            if len(cpu) == 2 and cpu["540x960"] > 0:
                print(f"| {page[0]} | 1080x1920 / 540x960 | | | | {cpu['1080x1920'] / cpu['540x960']:.2f}x |")
        if not a.no_window:
            w = window_cpu(binary, tool, floor, tmp, a.window_seconds)
            if w is None:
                print("no Xvfb: the window's CPU was not measured")
            else:
                app, fl, s = w
                drawn = f", {s[0]} of {s[1]} frames drawn" if s else ""
                print(f"home in the window for {a.window_seconds:g} s: {app:.1f} s of CPU "
                      f"({app / a.window_seconds:.2f} cores{drawn}); the floor at 60 frames a second: "
                      f"{fl:.1f} s ({app / max(fl, 1e-3):.1f}x the floor)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
