#!/usr/bin/env python3
"""Start-up, drawing and memory of storywall as ratios to the floor (bench/startup/floor.cpp: an SDL2 + GLES
program that opens the same off-screen window, clears and presents), measured back to back so that a busy
machine weighs on both alike.

- start: launch to the first home frame drawn and finished by the GPU (the "first frame rendered" line), median
  of interleaved runs, against the floor's warm start: storywall warm (its data folder from an earlier launch,
  the driver's shader cache filled), with an empty data folder (no program cache, no records; the driver's
  cache filled), and cold (an empty data folder and an empty driver shader cache, as on a fresh machine);
- drawing: for each page, the CPU of a headless run that draws every changed frame (--draw-frames) minus the
  same run without drawing, per drawn frame; and how many frames were drawn (Mesa's software GL on two threads
  unless LP_NUM_THREADS says otherwise);
- memory: peak RSS of the two long journeys against the floor's.

usage: bench/startup/floor_ratios.py [BUILD_DIR] [--runs N] [--seconds S] [--start-only]
                                     [--binary BINARY | --before BINARY]
  --binary BINARY: another storywall (an older build) measured the same way;
  --before BINARY: an older storywall without --draw-frames (it draws every frame after a screenshot is due).
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "bench/pages"))
import figures  # noqa: E402  (the pages and their options)


def first_frame_ms(cmd, shader_cache=None):
    env = dict(os.environ)
    if shader_cache:
        # Mesa's own cache of compiled shaders: a folder of the run's choosing, empty for a cold start.
        env["MESA_SHADER_CACHE_DIR"] = shader_cache
        env["MESA_GLSL_CACHE_DIR"] = shader_cache
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True, env=env)
    elapsed = None
    for line in proc.stderr:
        if "first frame rendered" in line:
            elapsed = (time.perf_counter() - start) * 1000
            break
    proc.kill()
    proc.wait()
    return elapsed


def child(cmd):
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        p = subprocess.Popen(cmd, stdout=out, stderr=err)
        _, status, usage = os.wait4(p.pid, 0)
        out.seek(0)
        err.seek(0)
        return status, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024, out.read().decode(), \
            err.read().decode()


def main():
    # Software GL on two cores, as on the 2-core machines the figures aim at (and steadier on a busy one).
    os.environ.setdefault("LP_NUM_THREADS", "2")
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--start-only", action="store_true", help="only the start-up table")
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--binary", help="another storywall binary (with --draw-frames) to measure the same way")
    ap.add_argument("--before", help="an older storywall binary without --draw-frames")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    floor = os.path.join(build, "bench/startup/storywall_floor")
    other = a.before or a.binary
    binary = os.path.abspath(other) if other else os.path.join(build, "src/app/storywall")
    tool = os.path.join(build, "storywall-tool")
    frames = int(a.seconds * 60)
    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, "start")
        warm_cache = os.path.join(tmp, "mesa-warm")
        shot = os.path.join(tmp, "first.png")

        def app(folder):
            return [binary, "--headless", "--verbose", "--until", "2", "--data-dir", folder,
                    "--screenshot-at", (f"5={shot}" if a.before else f"0={shot}")]

        # The first launch's files and the driver's cache, for the warm starts.
        first_frame_ms(app(data), warm_cache)
        first_frame_ms([floor, "--headless", "--frames", "0"], warm_cache)
        starts = {"floor": [], "warm": [], "empty data folder": [], "cold": []}
        for i in range(a.runs):
            starts["floor"].append(first_frame_ms([floor, "--headless", "--frames", "0"], warm_cache))
            starts["warm"].append(first_frame_ms(app(data), warm_cache))
            starts["empty data folder"].append(first_frame_ms(app(os.path.join(tmp, f"empty-{i}")), warm_cache))
            starts["cold"].append(first_frame_ms(app(os.path.join(tmp, f"cold-{i}")),
                                                 os.path.join(tmp, f"mesa-cold-{i}")))
        f_start = statistics.median(starts["floor"])
        print(f"start to the first finished frame ({a.runs} interleaved runs each, medians; the floor warm: "
              f"{f_start:.0f} ms)")
        print("| start | storywall (ms) | x the floor warm |")
        print("|---|---:|---:|")
        for kind in ("warm", "empty data folder", "cold"):
            t = statistics.median(starts[kind])
            print(f"| {kind} | {t:.0f} | {t / f_start:.1f}x |")
        print()
        if a.start_only:
            return 0

        _, f_cpu, f_rss, f_out, _ = child([floor, "--headless", "--frames", str(frames)])
        f_frame = float(re.search(r"([0-9.]+) us of CPU per frame", f_out).group(1))
        print(f"floor: {f_frame:.1f} us of CPU per frame, peak RSS {f_rss:.0f} MB")
        print("| page (scene) | drawn frame CPU (ms) | frames drawn |")
        print("|---|---:|---:|")
        for name, scene, opts, script, secs in figures.PAGES:
            d = figures.tutorial_seen(tool, os.path.join(tmp, f"data-{scene}"))
            seconds = secs or a.seconds
            cmd = [binary, "--headless", "--scene", str(scene), "--until", str(seconds), "--data-dir", d] + opts
            if script:
                path = os.path.join(tmp, f"scene{scene}.script")
                with open(path, "w") as f:
                    f.write(script)
                cmd += ["--script", path]
            draw = cmd + (["--screenshot-at", f"{seconds + 100}={tmp}/never.png"] if a.before else
                          ["--draw-frames"])
            _, plain_cpu, _, _, _ = child(cmd)
            _, draw_cpu, _, _, err = child(draw)
            m = re.search(r"frames drawn: (\d+)", err)
            total = int(seconds * 60)
            drawn = int(m.group(1)) if m else total
            per = (draw_cpu - plain_cpu) / max(drawn, 1) * 1000
            print(f"| {scene} {name} | {per:.1f} | {drawn} of {total} |")
        print()
        print("| long journey (headless) | peak memory (MB) | x the floor's |")
        print("|---|---:|---:|")
        for name in ("read_story", "heard_story"):
            d = os.path.join(tmp, f"data-{name}")
            os.makedirs(d, exist_ok=True)
            script = os.path.join(ROOT, "tests/journeys/whole", name + ".journey")
            status, _, rss, _, _ = child([binary, "--headless", "--script", script, "--data-dir", d])
            print(f"| {name} | {rss:.0f} | {rss / f_rss:.1f} |" + ("" if status == 0 else f" (status {status})"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
