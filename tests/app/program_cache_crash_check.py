#!/usr/bin/python3
"""A kept shader program that crashes the driver costs one start at most: a start takes the programs from the
data folder's cache; the next one dies where a kept binary reaches the driver (the crash drill stands in for
a crafted binary); the one after it starts cleanly, deleting the cache and compiling; then the cache serves
again.

usage: program_cache_crash_check.py STORYWALL ASSETS WORKDIR
"""
import os
import re
import shutil
import subprocess
import sys


def fail(message, out=""):
    print(f"program cache check: {message}")
    if out:
        print(out[-3000:])
    sys.exit(1)


def start(program, assets, work, n, drill):
    env = dict(os.environ)
    env["SDL_VIDEODRIVER"] = "offscreen"
    env.pop("STORYWALL_CRASH_ON_KEPT_PROGRAM", None)
    if drill:
        env["STORYWALL_CRASH_ON_KEPT_PROGRAM"] = "1"
    shot = os.path.join(work, f"start-{n}.png")
    cmd = [program, "--headless", "--until", "0.5", "--screenshot-at", f"0.2={shot}", "--assets", assets,
           "--data-dir", os.path.join(work, "data"), "--camera", "virtual", "--verbose"]
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, timeout=120)
    out = r.stdout.decode(errors="replace")
    m = re.search(r"render: (\d+) shader programs from the program cache", out)
    return r.returncode, int(m.group(1)) if m else -1, os.path.exists(shot), out


def main():
    program, assets, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "data"))
    cache = os.path.join(work, "data", "cache")
    # (drill on, expected status: 0 or "crash", programs taken from the cache)
    steps = [(False, 0, 0), (False, 0, 3), (True, "crash", None), (True, 0, 0), (False, 0, 3)]
    for n, (drill, status, kept) in enumerate(steps, 1):
        code, from_cache, shot, out = start(program, assets, work, n, drill)
        if status == "crash":
            if code >= 0:
                fail(f"start {n}: the crash drill did not stop the start (status {code})", out)
            if not os.path.exists(os.path.join(cache, "in-use")):
                fail(f"start {n}: died without the cache marked in use", out)
            continue
        if code != status:
            fail(f"start {n}: status {code}, expected {status}", out)
        if not shot:
            fail(f"start {n}: no screenshot", out)
        if from_cache != kept:
            fail(f"start {n}: {from_cache} programs from the cache, expected {kept}", out)
        if os.path.exists(os.path.join(cache, "in-use")):
            fail(f"start {n}: the cache is still marked in use after a clean start", out)
        if n == 4 and "deleted the program cache" not in out:
            fail("start 4: no warning that the program cache was deleted", out)
    print("program cache check: one start lost to a crashing kept program, then clean starts")


if __name__ == "__main__":
    main()
