#!/usr/bin/env python3
"""Finishes the web build's site folder: the web app manifest, the service worker and the precompressed copies.

    site.py --site build-web/site --streaming build-web/streaming --worker src/app/web/sw.js

storywall.webmanifest: name, the launcher icons (the pack's application icon, at its content address), portrait,
standalone. sw.js: the service worker (src/app/web/sw.js) with the build's version (a hash of every application
file and of the content index, so that any change of either is a new version) and the list of the application's
files it keeps. Then NAME.gz and NAME.br beside every text file of the site (compress.py).
"""
import argparse
import hashlib
import json
import os
import sys

import compress

APP_FILES = ["storywall.html", "storywall.js", "storywall.worker.js", "storywall.wasm"]
ICON_SIZES = (192, 256, 512)
BACKGROUND = "#fbf3e4"


def content_address(manifest, path):
    for entry in manifest["files"]:
        if entry[0] == path:
            return "streaming/" + (entry[2] if len(entry) > 2 else entry[0])
    return None


def write_if_changed(path, text):
    """Unchanged files keep their time, and so their ETag."""
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--site", required=True)
    ap.add_argument("--streaming", required=True)
    ap.add_argument("--worker", required=True, help="the service worker's source (src/app/web/sw.js)")
    a = ap.parse_args()
    compress.tools()
    with open(os.path.join(a.streaming, "manifest.json"), encoding="utf-8") as f:
        index_text = f.read()
    index = json.loads(index_text)

    icons = []
    for size in ICON_SIZES:
        src = content_address(index, "icons/storywall-%d.png" % size)
        if src:
            icons.append({"src": src, "sizes": "%dx%d" % (size, size), "type": "image/png", "purpose": "any"})
    if not icons:
        sys.exit("site.py: the content pack has no application icon (icons/storywall-N.png)")
    app_manifest = {
        "name": "storywall",
        "short_name": "storywall",
        "description": "Les histoires des personnages du papier peint, à lire ou à écouter.",
        "lang": "fr",
        "start_url": "./",
        "scope": "./",
        "display": "standalone",
        "orientation": "portrait",
        "background_color": BACKGROUND,
        "theme_color": BACKGROUND,
        "icons": icons,
    }
    write_if_changed(os.path.join(a.site, "storywall.webmanifest"),
                     json.dumps(app_manifest, ensure_ascii=False, indent=1) + "\n")

    # The version: every file the worker keeps, the content index among them.
    kept = APP_FILES + ["storywall.webmanifest"]
    h = hashlib.sha256()
    for name in kept:
        with open(os.path.join(a.site, name), "rb") as f:
            h.update(name.encode() + b"\0" + hashlib.sha256(f.read()).digest())
    h.update(b"streaming/manifest.json\0" + hashlib.sha256(index_text.encode("utf-8")).digest())
    with open(a.worker, encoding="utf-8") as f:
        worker = f.read()
    h.update(b"sw.js\0" + hashlib.sha256(worker.encode("utf-8")).digest())
    version = h.hexdigest()[:16]
    # The page at "" (the scope itself) and by name, the content index and the icons.
    app = [""] + kept + ["streaming/manifest.json"] + [i["src"] for i in icons]
    worker = worker.replace("@VERSION@", version).replace("@APP_FILES@", json.dumps(app))
    write_if_changed(os.path.join(a.site, "sw.js"), worker)

    for name in sorted(os.listdir(a.site)):
        path = os.path.join(a.site, name)
        if os.path.isfile(path) and compress.compressible(name):
            compress.precompress(path)
    print("web site: version %s, %d files kept by the service worker" % (version, len(app)))


if __name__ == "__main__":
    main()
