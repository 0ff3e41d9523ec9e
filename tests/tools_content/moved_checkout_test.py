"""A pack built from a checkout moved to another folder rebuilds nothing: the content pipeline names the files
of its step keys by their place in the checkout and in the content folder, never by where those are, and
keys the stories on how the text engine lays them out rather than on the tool's bytes.

usage: moved_checkout_test.py --source DIR --build DIR --tool STORYWALL_TOOL

Copies what the pipeline reads of the checkout (tools/content, content/) and the
pack the build made, with its state, into a new folder; asks the pipeline there whether any step would be
made again (--check makes nothing); moves the folder and asks again."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def check(root, tool):
    r = subprocess.run(["/usr/bin/python3", os.path.join(root, "tools", "content", "build_pack.py"), "--check",
                        "--content", os.path.join(root, "content"), "--out", os.path.join(root, "build", "streaming"),
                        "--state", os.path.join(root, "build", "content-state"), "--tool", tool],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    out = r.stdout.decode(errors="replace")
    steps = [line for line in out.splitlines() if line.startswith("content: [")]
    stale = [line for line in steps if not line.endswith(": up to date")]
    if r.returncode != 0 or not steps or stale:
        sys.exit(f"from {root}, the pipeline would make again:\n" + ("\n".join(stale) or out))
    return len(steps)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--tool", required=True)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="moved-checkout-") as tmp:
        first = os.path.join(tmp, "first", "storywall")
        shutil.copytree(os.path.join(args.source, "tools", "content"), os.path.join(first, "tools", "content"),
                        ignore=shutil.ignore_patterns("__pycache__"))
        shutil.copytree(os.path.join(args.source, "content"), os.path.join(first, "content"))
        for name in ("streaming", "content-state"):
            shutil.copytree(os.path.join(args.build, name), os.path.join(first, "build", name))
        n = check(first, args.tool)
        moved = os.path.join(tmp, "elsewhere", "deeper", "storywall")
        os.makedirs(os.path.dirname(moved))
        shutil.move(first, moved)
        check(moved, args.tool)
    print(f"moved checkout: all {n} steps up to date from both folders")


if __name__ == "__main__":
    main()
