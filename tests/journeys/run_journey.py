#!/usr/bin/python3
"""Runs one journey: a headless run of the real application driven by a script, with a fresh data folder,
plus what one run cannot check by itself (the journeys of one page in tests/journeys/, those across the
scenes in tests/journeys/whole/). Header lines of the script:

  # run: OPTIONS            options added to the run (--scene 3 --set currentAssetId=12 ...)
  # status: N               the exit status expected (0 by default; a script or option error is 2)
  # file: NAME holds TEXT   afterwards the data folder's file NAME contains TEXT
  # hide: PATH              the run's content pack lacks PATH (a view of the real pack without it)
  # corrupt: FILE           FILE in the data folder holds damaged bytes before the run
  # data: FILE [AS]          tests/journeys/data/FILE is in the data folder before the run (named AS when given)
  # asset: FILE AS PATH      the run's content pack has tests/journeys/data/FILE in place of its PATH
  # logged-once: TEXT       exactly one line of the log contains TEXT
  # saved-list: LIST        afterwards "playerInfo.dat" holds the read list LIST ("" for the empty list)
  # then: FILE              afterwards FILE (a script beside this one) runs on the same data folder
  # same-twice: T...        a second run gives snapshots identical to the first at game times T...,
                            and a run at 30 frames a second is on the same scenes with the same shared state
  # same-pixels: X0 Y0 X1 Y1 SHOT...
                            the screenshots SHOT... (taken by the script's screenshot lines, names relative to
                            the run's folder) hold the same pixels in that rectangle of screen pixels
                            (x0, y0 inclusive, x1, y1 exclusive, from the top-left)

usage: run_journey.py SCRIPT --program STORYWALL --tool STORYWALL_TOOL --assets PACK --work DIR
"""
import argparse
import json
import os
import shlex
import shutil
import subprocess
import sys


class Failure(Exception):
    pass


# The data files the "# data:" lines name.
DATA_FILES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")


def headers(path):
    found = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.startswith("# "):
                continue
            key, sep, value = line[2:].partition(": ")
            if sep and key in ("run", "status", "file", "hide", "asset", "corrupt", "data", "logged-once", "saved-list", "then",
                               "same-twice", "same-pixels"):
                found.append((key, value.strip()))
    return found


def pack_without(pack, hidden, view):
    """A folder that looks like the pack minus the hidden files: links to everything else, real folders only
    along the way to a hidden file."""
    shutil.rmtree(view, ignore_errors=True)

    def mirror(src, dst, rel):
        os.makedirs(dst)
        for name in sorted(os.listdir(src)):
            sub = os.path.join(rel, name) if rel else name
            if sub in hidden:
                continue
            if any(h.startswith(sub + "/") for h in hidden):
                mirror(os.path.join(src, name), os.path.join(dst, name), sub)
            else:
                os.symlink(os.path.join(src, name), os.path.join(dst, name))

    for h in hidden:
        if not os.path.exists(os.path.join(pack, h)):
            raise Failure(f"the pack has no {h} to hide")
    mirror(pack, view, "")
    return view


def run(args, script, data, assets, log, fps=None, snapshots=()):
    opts = []
    for key, value in headers(script):
        if key == "run":
            opts += shlex.split(value)
    cmd = [args.program, "--headless", "--script", script, "--data-dir", data, "--assets", assets, "--log", log]
    if fps:
        cmd += ["--fps", str(fps)]
    for t, path in snapshots:
        cmd += ["--snapshot-at", f"{t}={path}"]
    # The script's screenshots land beside the run's log.
    r = subprocess.run(cmd + opts, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600,
                       cwd=os.path.dirname(log))
    return r.returncode


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def read_log(log):
    # A command line refused before the run opens its log leaves none.
    if not os.path.exists(log):
        return []
    with open(log, encoding="utf-8", errors="replace") as f:
        return f.read().splitlines()


def check_run(args, script, data, assets, log, expected_status, fps=None, snapshots=()):
    rc = run(args, script, data, assets, log, fps, snapshots)
    if rc != expected_status:
        raise Failure(f"{os.path.basename(script)} ended with status {rc}, expected {expected_status} (log: {log})")
    lines = read_log(log)
    # A run refused at its start (status 2: a bad option or script) never gets to its end.
    if expected_status != 2 and not any("run ended at" in line for line in lines):
        raise Failure(f"{os.path.basename(script)} did not end cleanly (log: {log})")
    return lines


def comparable(snapshot):
    return {"scene": snapshot["scene"], "shared": snapshot["shared"],
            "scenes": [s["index"] for s in snapshot["scenes"]]}


def close(a, b, tolerance=0.02):
    if isinstance(a, float) or isinstance(b, float):
        return isinstance(a, (int, float)) and isinstance(b, (int, float)) and abs(a - b) <= tolerance
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(close(x, y, tolerance) for x, y in zip(a, b))
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(close(a[k], b[k], tolerance) for k in a)
    return a == b


def same_twice(args, script, work, assets, status, times):
    runs = {}
    for name, fps in (("first", None), ("second", None), ("at30", 30)):
        data = fresh(os.path.join(work, "data-same"))
        shots = [(t, os.path.join(work, f"{name}-{t}.json")) for t in times]
        check_run(args, script, data, assets, os.path.join(work, f"{name}.log"), status, fps, shots)
        runs[name] = []
        for _, path in shots:
            with open(path, encoding="utf-8") as f:
                runs[name].append(f.read())
    for t, a, b in zip(times, runs["first"], runs["second"]):
        if a != b:
            raise Failure(f"two runs of {os.path.basename(script)} differ in their snapshots at {t} s")
    for t, a, b in zip(times, runs["first"], runs["at30"]):
        a, b = comparable(json.loads(a)), comparable(json.loads(b))
        if not close(a, b):
            raise Failure(f"at 30 and 60 frames a second, {os.path.basename(script)} differs at {t} s: {a} / {b}")


def same_pixels(work, value, tolerance=8):
    """Every screenshot named holds the first one's pixels in the rectangle (within a few levels)."""
    from PIL import Image, ImageChops
    parts = value.split()
    box, shots = tuple(int(v) for v in parts[:4]), parts[4:]
    if len(shots) < 2:
        raise Failure(f"same-pixels needs two screenshots or more: {value}")
    crops = []
    for name in shots:
        path = os.path.join(work, name)
        if not os.path.exists(path):
            raise Failure(f"the run took no screenshot {name}")
        crops.append(Image.open(path).convert("RGB").crop(box))
    for name, crop in zip(shots[1:], crops[1:]):
        diff = ImageChops.difference(crops[0], crop).convert("L").point(lambda v: 255 if v > tolerance else 0)
        changed = diff.getbbox()
        if changed:
            x0, y0 = box[0] + changed[0], box[1] + changed[1]
            x1, y1 = box[0] + changed[2], box[1] + changed[3]
            raise Failure(f"{name} differs from {shots[0]} in {box}: pixels from ({x0}, {y0}) to ({x1}, {y1})")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("script")
    ap.add_argument("--program", required=True)
    ap.add_argument("--tool", required=True)
    ap.add_argument("--assets", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    script = os.path.abspath(args.script)
    work = fresh(args.work)
    h = headers(script)
    hidden = [v for k, v in h if k == "hide"]
    replaced = [v.split() for k, v in h if k == "asset"]
    for r in replaced:
        if len(r) != 3 or r[1] != "AS":
            raise Failure(f"'# asset: {' '.join(r)}' is not 'FILE AS PATH'")
    hidden += [r[2] for r in replaced]
    assets = pack_without(args.assets, hidden, os.path.join(work, "pack")) if hidden else args.assets
    for file, _, path in replaced:
        shutil.copyfile(os.path.join(DATA_FILES, file), os.path.join(assets, path))
    status = int(next((v for k, v in h if k == "status"), "0"))
    data = fresh(os.path.join(work, "data"))
    for k, v in h:
        if k == "data":
            parts = v.split()
            shutil.copyfile(os.path.join(DATA_FILES, parts[0]), os.path.join(data, parts[-1]))
        if k == "corrupt":
            with open(os.path.join(data, v), "wb") as f:
                # An NRBF header cut short, then noise.
                f.write(bytes([0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF]) + bytes(range(7, 250, 3)))
    log = os.path.join(work, "run.log")
    lines = check_run(args, script, data, assets, log, status)
    for k, v in h:
        if k == "logged-once":
            n = sum(1 for line in lines if v in line)
            if n != 1:
                raise Failure(f"{n} log lines name '{v}', expected one (log: {log})")
        if k == "saved-list":
            r = subprocess.run([args.tool, "records", "show", os.path.join(data, "playerInfo.dat")],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            if r.returncode != 0:
                raise Failure(f"playerInfo.dat cannot be read: {r.stderr.decode(errors='replace')}")
            saved = json.loads(r.stdout)["members"]["histoiresLus"]
            if v == '""':
                v = ""
            if saved != v:
                raise Failure(f"playerInfo.dat holds the read list '{saved}', expected '{v}'")
        if k == "file":
            name, sep, text = v.partition(" holds ")
            path = os.path.join(data, name)
            if not sep or not os.path.exists(path):
                raise Failure(f"{os.path.basename(script)}: no {name} in the data folder")
            with open(path, "rb") as f:
                if text.encode("utf-8") not in f.read():
                    raise Failure(f"{os.path.basename(script)}: {name} does not hold \"{text}\"")
        if k == "then":
            nxt = os.path.join(os.path.dirname(script), v)
            check_run(args, nxt, data, assets, os.path.join(work, f"{os.path.basename(v)}.log"), 0)
        if k == "same-twice":
            same_twice(args, script, work, assets, status, v.split())
        if k == "same-pixels":
            same_pixels(work, v)
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    try:
        main()
    except Failure as e:
        print(f"journey: {e}")
        sys.exit(1)
