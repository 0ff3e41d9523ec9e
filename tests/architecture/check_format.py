#!/usr/bin/env python3
"""Checks that every C++ file of the tree is formatted as the repository's .clang-format says.

usage: check_format.py ROOT [CLANG_FORMAT]   (prints the files that differ; `clang-format -i FILE` mends one)
"""
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
CLANG_FORMAT = sys.argv[2] if len(sys.argv) > 2 else "clang-format"
FOLDERS = ("src", "tools", "tests", "bench")


def main():
    files = sorted(str(p) for top in FOLDERS for p in (ROOT / top).rglob("*") if p.suffix in {".h", ".cpp"})
    differ = []
    # In batches, so that a command line never grows too long.
    for i in range(0, len(files), 100):
        batch = files[i:i + 100]
        run = subprocess.run([CLANG_FORMAT, "--dry-run", "--Werror", "--style=file", *batch],
                             capture_output=True, text=True)
        if run.returncode == 0:
            continue
        for f in batch:
            if subprocess.run([CLANG_FORMAT, "--dry-run", "--Werror", "--style=file", f],
                              capture_output=True).returncode != 0:
                differ.append(f)
    for f in differ:
        print(f"{pathlib.Path(f).relative_to(ROOT)}: not formatted (clang-format -i {pathlib.Path(f).relative_to(ROOT)})")
    print(f"{len(differ)} of {len(files)} files differ from .clang-format")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
