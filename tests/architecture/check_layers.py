#!/usr/bin/env python3
"""Checks the layering of src/: which folders may include which, and where library headers may appear."""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
SRC = ROOT / "src"
APP_FOLDERS = {"core", "navigation", "scanning", "choice", "reading", "listening", "decorations"}

# Library headers and the platform folders that may include them.
LIBRARIES = [
    (r"^SDL|^SDL2/", {"render", "input", "audio"}),
    (r"^GLES|^EGL|^GL/", {"render"}),
    (r"^opencv", {"ar"}),
    (r"^ft2build\.h|^freetype|^hb[\.-]|^harfbuzz", {"text"}),
    (r"^mpg123", {"audio"}),
    (r"^lib(avcodec|avformat|avutil|swscale|swresample)/", {"video"}),
    (r"^curl/", {"analytics"}),
    (r"^nlohmann/", None),  # any platform folder
    (r"^png\.h|^jpeglib\.h|^stb", {"image"}),
]
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def allowed_project(layer, sub, target):
    top = target.split("/")[0]
    if layer == "platform":
        return top == "platform"
    if layer == "app":
        return top in {"app", "scenes", "platform"}
    if layer == "scenes":
        return True
    if layer in APP_FOLDERS:
        return top in APP_FOLDERS or top == "platform"
    return True


def main():
    problems = []
    for path in sorted(SRC.rglob("*")):
        if path.suffix not in {".h", ".hpp", ".cpp", ".cc"}:
            continue
        rel = path.relative_to(SRC)
        layer = rel.parts[0]
        sub = rel.parts[1] if layer == "platform" and len(rel.parts) > 2 else ""
        for n, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, target = m.groups()
            if kind == '"':
                if "/" in target and not allowed_project(layer, sub, target):
                    problems.append(f"{rel}:{n}: {layer}/ may not include \"{target}\"")
                continue
            for pattern, folders in LIBRARIES:
                if not re.search(pattern, target):
                    continue
                if layer == "platform" and (folders is None or sub in folders):
                    continue
                where = "src/platform" if folders is None else "src/platform/" + "|".join(sorted(folders))
                problems.append(f"{rel}:{n}: <{target}> belongs in {where}")
    for p in problems:
        print(p)
    print(f"{len(problems)} layering problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
