#!/usr/bin/env python3
"""Makes the web build's content folder from the desktop build's content pack.

Every file of the pack is linked (or copied) into OUT under a name holding the first 16 hex digits of its
SHA-256 (textures/ui/a.png as textures/ui/a.0123456789abcdef.png): an address that always holds the same
bytes, which a server may let a browser keep for good and a new build never overwrites. Each video becomes the
sequence of its pictures (NAME.frames/index.json, 1.jpg, 2.jpg ...), which the browser build's video decoder
reads in place of FFmpeg; text files get their precompressed copies (compress.py). manifest.json lists every
file as [path in the pack, size, address in OUT], so that the page knows the folder without fetching it, and
which files each page opens (PAGES, FOLLOW), so that the page fetches them ahead of time.
"""
import argparse
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys

import compress

VIDEO = (".mp4", ".mov", ".webm", ".mkv", ".avi")


# What each page opens, in the order a child meets the pages: path prefixes (a folder ends with "/"), a file going
# to the first group that names it. The page fetches the first group before it starts (everything the home
# screen draws in its first frame), then the others one after the other in the background. The rest (every
# character's animation, the stories and their narrations) is fetched when it is opened, or when FOLLOW says so.
PAGES = [
    ("home, first frame", ["settings.json", "icons/storywall-64.png", "fonts/", "textures/ui/home/", "textures/ui/panels/",
                           "textures/ui/tuto/", "json/titles.json", "textures/10/10_1.png",
                           "video/home.mp4.frames/index.json", "video/home.mp4.frames/1.jpg"]),
    ("home", [re.compile(r"^\d+\.jpg$"), "sounds/ui/", "sounds/home.mp3", "textures/10/", "video/home.mp4.frames/",
              "textures/ui/transition/"]),
    ("scan", ["textures/ui/cadre.png", "textures/ui/blobs/", "textures/ui/scan/", "textures/ui/pictos/",
              "textures/ui/contours/", "textures/characters/", "sounds/voix/"]),
    ("choice", ["textures/ui/choice/", "textures/texturePackerData.json", "sounds/characters/"]),
    ("reading", ["textures/ui/reading/", "textures/ui/heads/", "sounds/fx/"]),
    ("listening", ["textures/ui/listening/", "sounds/nightlight.mp3"]),
]
# Files a page opens once it knows which character was found: the scan page's loader picture of character T
# brings that character's animation for the choice page.
FOLLOW = [(re.compile(r"^textures/loadercharacters/(\d+)\.png$"), ["textures/{0}/"])]


def matches(rule, path):
    if isinstance(rule, re.Pattern):
        return bool(rule.match(path))
    return path.startswith(rule) if rule.endswith("/") else path == rule


def page_groups(paths):
    """[(name, [paths])] in PAGES's order; a path in the first group naming it, in the order of its rules."""
    groups, taken = [], set()
    for name, rules in PAGES:
        files = []
        for rule in rules:
            for path in sorted((p for p in paths if p not in taken and matches(rule, p)), key=natural):
                taken.add(path)
                files.append(path)
        groups.append({"name": name, "files": files})
    return groups


def follow_rules(paths):
    """{path opened: [paths fetched ahead]}."""
    out = {}
    for pattern, targets in FOLLOW:
        for path in sorted(paths):
            m = pattern.match(path)
            if not m:
                continue
            wanted = [p for t in targets for p in sorted(paths, key=natural) if matches(t.format(*m.groups()), p)]
            if wanted:
                out[path] = wanted
    return out


def natural(path):
    """Numbered files in their numbers' order (10_2.png before 10_10.png)."""
    return [int(t) if t.isdigit() else t for t in re.split(r"(\d+)", path)]


def probe(path):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height,r_frame_rate",
         "-of", "json", path], check=True, capture_output=True, text=True).stdout
    s = json.loads(out)["streams"][0]
    num, _, den = s["r_frame_rate"].partition("/")
    return int(s["width"]), int(s["height"]), float(num) / float(den or 1)


def frames(video, folder):
    """NAME.frames/ for a video, rebuilt when the video is newer than its index."""
    index = os.path.join(folder, "index.json")
    if os.path.exists(index) and os.path.getmtime(index) >= os.path.getmtime(video):
        return
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    width, height, fps = probe(video)
    # The home background moves slowly: half its frame rate is enough for a page, at half the download.
    fps = min(fps, 12.0)
    subprocess.run(["ffmpeg", "-v", "error", "-i", video, "-vf", "fps=%g" % fps, "-q:v", "5", "-start_number", "1",
                    os.path.join(folder, "%d.jpg")], check=True)
    count = len([f for f in os.listdir(folder) if f.endswith(".jpg")])
    with open(index, "w", encoding="utf-8") as f:
        json.dump({"frames": count, "fps": fps, "width": width, "height": height}, f)


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()[:16]


def hashed_name(rel, hex16):
    """rel with the hash before its extension: "fonts/a b.ttf" gives "fonts/a b.HASH.ttf"."""
    folder, name = os.path.split(rel)
    stem, ext = os.path.splitext(name)
    if not stem:  # a name such as ".keep"
        stem, ext = name, ""
    return os.path.join(folder, "%s.%s%s" % (stem, hex16, ext))


def place(src, dst):
    if os.path.exists(dst) and os.path.getmtime(dst) >= os.path.getmtime(src) and \
            os.path.getsize(dst) == os.path.getsize(src):
        return
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    if os.path.exists(dst):
        os.remove(dst)
    try:
        os.link(src, dst)
    except OSError:
        shutil.copy2(src, dst)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--pack", required=True, help="the desktop build's streaming folder")
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    if not os.path.isdir(a.pack):
        sys.exit("pack.py: no content pack at " + a.pack)
    compress.tools()
    # The videos' pictures are made in a working folder of their own, then placed as the pack's files are.
    work = os.path.join(a.out, ".frames")
    sources = {}  # path in the pack -> file to place
    for root, _, names in os.walk(a.pack):
        for name in names:
            src = os.path.join(root, name)
            rel = os.path.relpath(src, a.pack)
            if name.lower().endswith(VIDEO):
                folder = os.path.join(work, rel + ".frames")
                frames(src, folder)
                for f in os.listdir(folder):
                    sources[os.path.join(rel + ".frames", f)] = os.path.join(folder, f)
                # The video itself stays listed (pages look for it), though only its pictures are fetched.
            sources[rel] = src
    files, kept = [], {"manifest.json"}
    for rel, src in sorted(sources.items()):
        served = hashed_name(rel, digest(src))
        place(src, os.path.join(a.out, served))
        kept.add(served)
        if compress.compressible(rel):
            kept.update(os.path.relpath(c, a.out) for c in compress.precompress(os.path.join(a.out, served)))
        files.append([rel.replace(os.sep, "/"), os.path.getsize(src), served.replace(os.sep, "/")])
    # Files the pack no longer has (and the copies of older builds) go.
    for root, dirs, names in os.walk(a.out):
        if os.path.abspath(root) == os.path.abspath(a.out) and ".frames" in dirs:
            dirs.remove(".frames")
        for name in names:
            rel = os.path.relpath(os.path.join(root, name), a.out)
            if rel not in kept and not (rel.startswith("manifest.json.") and rel[len("manifest.json."):] in ("gz", "br")):
                os.remove(os.path.join(root, name))
    files.sort(key=lambda f: f[0])
    paths = [p for p, _, _ in files]
    manifest = {"files": files, "pages": page_groups(paths), "follow": follow_rules(paths)}
    index = os.path.join(a.out, "manifest.json")
    text = json.dumps(manifest, separators=(",", ":"))
    old = None
    if os.path.exists(index):
        with open(index, encoding="utf-8") as f:
            old = f.read()
    # Unchanged, the index keeps its time (and so its ETag and the page's version).
    if text != old:
        with open(index, "w", encoding="utf-8") as f:
            f.write(text)
    compress.precompress(index)
    total = sum(size for _, size, _ in files)
    print("web pack: %d files, %.1f MB in %s" % (len(files), total / 1e6, a.out))


if __name__ == "__main__":
    main()
