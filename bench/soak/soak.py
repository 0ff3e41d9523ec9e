#!/usr/bin/python3
"""The soak: the two long journeys (tests/journeys/whole/read_story.journey and heard_story.journey) looped in
one headless process for an hour of game time, as fast as it runs, sampling its resident memory; memory should
stay flat. Not part of the tests (it takes minutes).

usage: bench/soak/soak.py [BUILD_DIR] [--game-seconds 3600] [--every 5]
Prints the RSS after the first round of the two journeys, at the end, and the highest, in MB.
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WHOLE = os.path.join(ROOT, "tests/journeys/whole")


def body(name, start):
    """The journey's lines from the line `start` on, with the expect lines that hold only on a first launch
    or a first reading left out (the scene checks stay)."""
    with open(os.path.join(WHOLE, name), encoding="utf-8") as f:
        lines = [line.rstrip("\n") for line in f]
    lines = lines[next(i for i, line in enumerate(lines) if line.startswith(start)):]
    return [line for line in lines
            if line and not line.startswith("#") and (not line.startswith("expect") or line.startswith("expect scene =="))]


def seconds_of(lines):
    return sum(float(line.split()[1]) for line in lines if line.startswith("wait "))


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    ap.add_argument("--game-seconds", type=float, default=3600)
    ap.add_argument("--every", type=float, default=5, help="seconds of real time between samples")
    args = ap.parse_args()
    read = body("read_story.journey", "click @HomeControl.play1Btn") + ["wait 3"]
    heard = body("heard_story.journey", "click @HomeControl.play2Btn") + ["wait 3"]
    # Being back home between journeys: the camera looks away, so a new scan starts from nothing.
    round_lines = read + ["camera away"] + heard + ["camera away"]
    per_round = seconds_of(round_lines)
    rounds = max(1, math.ceil(args.game_seconds / per_round))
    script = ["at 1", "click @tutoController.close", "wait 1.5"]
    for i in range(rounds):
        script += [f"log \"soak round {i + 1}\""] + round_lines
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "soak.script")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(script) + "\n")
        log = os.path.join(tmp, "soak.log")
        started = time.monotonic()
        proc = subprocess.Popen([os.path.join(args.build, "src/app/storywall"), "--headless", "--script", path,
                                 "--data-dir", os.path.join(tmp, "data"), "--log", log],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        samples = []
        while proc.poll() is None:
            time.sleep(args.every)
            try:
                mb = rss_mb(proc.pid)
            except OSError:
                break
            # An exited process (not yet reaped) has no resident memory left.
            if mb > 0 and proc.poll() is None:
                samples.append((time.monotonic() - started, mb))
        status = proc.wait()
        with open(log, encoding="utf-8", errors="replace") as f:
            text = f.read()
        ended = [line for line in text.splitlines() if "run ended at" in line]
        done = text.count("soak round ")
    real = time.monotonic() - started
    first = next((mb for t, mb in samples if t >= real * 1.0 / rounds), samples[0][1] if samples else 0)
    print(f"soak: {rounds} rounds of {per_round:.0f} s of game time ({done} started), status {status}, "
          f"{real:.0f} s of real time")
    print(ended[-1] if ended else "soak: the run did not end")
    if samples:
        print(f"soak: RSS after the first round {first:.0f} MB, at the end {samples[-1][1]:.0f} MB, "
              f"highest {max(mb for _, mb in samples):.0f} MB ({len(samples)} samples)")
        step = max(1, len(samples) // 12)
        print("soak: RSS over time (s real: MB): " +
              ", ".join(f"{t:.0f}: {mb:.0f}" for t, mb in samples[::step]))
    sys.exit(0 if status == 0 else 1)


if __name__ == "__main__":
    main()
