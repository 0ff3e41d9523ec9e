#!/usr/bin/python3
"""The figures of docs/figures.md: every page's frame CPU (p50 / p99 of pages_bench's "frame (no render)"),
the cold start (bench/startup/startup.py), and the peak memory of the two long journeys
(tests/journeys/whole/read_story.journey and heard_story.journey, headless), printed as one markdown table.

usage: bench/pages/figures.py [BUILD_DIR] [--seconds S]
"""
import argparse
import os
import re
import resource
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TWO = ["--set", "characterNumber=2", "--set", "currentTargetId=5", "--set", "currentCharacterId=5",
       "--set", "oldTargetId=3", "--set", "oldCharacterId=3", "--set", "themeColorId=5"]
ONE = ["--set", "characterNumber=1", "--set", "currentTargetId=4", "--set", "currentCharacterId=4",
       "--set", "themeColorId=4"]
# (page, scene, options, script lines or None, seconds or None for the default)
PAGES = [
    ("home (intro, colours, music)", 0, [], None, None),
    ("scan (camera frames, tracking, loader)", 1, ["--set", "characterNumber=1"],
     "at 0.5\ncamera look 4 1.2\n", 6),
    ("character choice (two animations)", 2, TWO, None, None),
    ("reading (scrolling story 4)", 3, ONE + ["--set", "currentAssetId=4"],
     open(os.path.join(ROOT, "bench/pages/reading_scroll.script")).read(), None),
    ("listening (story 35 playing)", 4, TWO + ["--set", "currentAssetId=35"], None, None),
]


def tutorial_seen(tool, folder):
    os.makedirs(folder, exist_ok=True)
    subprocess.run([tool, "records", "write", os.path.join(folder, "config.dat"), "--config"], check=True,
                   stdout=subprocess.DEVNULL)
    return folder


def page_figures(build, tmp, seconds):
    rows = []
    bench = os.path.join(build, "bench/pages/pages_bench")
    tool = os.path.join(build, "storywall-tool")
    for name, scene, opts, script, secs in PAGES:
        data = tutorial_seen(tool, os.path.join(tmp, f"data-{scene}"))
        cmd = [bench, "--scene", str(scene), "--seconds", str(secs or seconds), "--data-dir", data] + opts
        if script:
            path = os.path.join(tmp, f"scene{scene}.script")
            with open(path, "w") as f:
                f.write(script)
            cmd += ["--script", path]
        out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout.decode()
        m = re.search(r"^frame \(no render\)\s+([0-9.]+)\s+([0-9.]+)\s+([0-9.]+)", out, re.M)
        rows.append((f"{scene} {name}", f"{float(m.group(1)):.0f}", f"{float(m.group(2)):.0f}"))
    return rows


def journey_peak(build, tmp, name):
    """Peak RSS (MB) and CPU seconds of one headless run of a journey on a fresh data folder."""
    data = os.path.join(tmp, f"data-{name}")
    os.makedirs(data, exist_ok=True)
    script = os.path.join(ROOT, "tests/journeys/whole", name + ".journey")
    pid = subprocess.Popen([os.path.join(build, "src/app/storywall"), "--headless", "--script", script,
                            "--data-dir", data], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).pid
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        raise SystemExit(f"{name} failed with status {status}")
    return usage.ru_maxrss / 1024, usage.ru_utime + usage.ru_stime


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    ap.add_argument("--seconds", type=float, default=20)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    with tempfile.TemporaryDirectory() as tmp:
        pages = page_figures(build, tmp, args.seconds)
        journeys = [(n,) + journey_peak(build, tmp, n) for n in ("read_story", "heard_story")]
    startup = subprocess.run([sys.executable, os.path.join(ROOT, "bench/startup/startup.py"), build],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout.decode()
    print("| page (scene) | frame CPU p50 (us) | frame CPU p99 (us) |")
    print("|---|---:|---:|")
    for row in pages:
        print("| " + " | ".join(row) + " |")
    print()
    print("| long journey (headless) | peak memory (MB) | CPU (s) |")
    print("|---|---:|---:|")
    for name, mb, cpu in journeys:
        print(f"| {name} | {mb:.0f} | {cpu:.1f} |")
    print()
    print("cold start (bench/startup/startup.py):")
    print(startup.strip())


if __name__ == "__main__":
    main()
