#!/usr/bin/python3
"""Time from the page's start to its first home frame, in headless Chromium on a local server.

Serves SITE and the content folder (scripts/web/serve.py), opens the page RUNS times in a fresh browser profile
(nothing cached), each run ending a few seconds after the start (--until), and prints each run's time to the
first frame and the content fetched by then, then the median. Several sites can be given to compare builds back
to back (the runs alternate between them), as the machine's load changes from minute to minute.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    sys.exit("start_time: no chromium (bash scripts/install-deps.sh web)")


def run_once(browser, site, streaming, size, until, timeout, serve=None):
    out = tempfile.mkdtemp(prefix="storywall-start-")
    profile = tempfile.mkdtemp(prefix="storywall-chromium-")
    port_file = os.path.join(out, "port")
    serve = serve or os.path.join(ROOT, "scripts", "web", "serve.py")
    server = subprocess.Popen([sys.executable, serve, "--site", site,
                               "--streaming", streaming, "--report", out, "--port", "0", "--port-file", port_file,
                               "--once"], stdout=subprocess.DEVNULL)
    page = None
    try:
        for _ in range(100):
            if os.path.exists(port_file) and open(port_file).read().strip():
                break
            time.sleep(0.1)
        port = open(port_file).read().strip()
        url = "http://localhost:%s/?report=1&size=%s&args=--verbose%%20--camera%%20virtual%%20--until%%20%g" % (port, size, until)
        w, h = size.split("x")
        page = subprocess.Popen([browser, "--headless=new", "--no-sandbox", "--no-first-run", "--user-data-dir=" + profile,
                                 "--window-size=%s,%s" % (w, h), "--autoplay-policy=no-user-gesture-required",
                                 "--enable-unsafe-swiftshader", "--use-angle=swiftshader", "--ignore-gpu-blocklist", url],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        report = os.path.join(out, "report.json")
        started = time.time()
        while time.time() - started < timeout and not os.path.exists(report):
            time.sleep(0.2)
        if not os.path.exists(report):
            return None
        time.sleep(0.2)
        with open(report) as f:
            return json.load(f)
    finally:
        for p in (page, server):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(profile, ignore_errors=True)
        shutil.rmtree(out, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("sites", nargs="*", help="page folders (default build-web/site); SITE=SERVE.py serves that "
                    "folder with another tree's server")
    ap.add_argument("--streaming", default=os.path.join(ROOT, "build-web", "streaming"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--size", default="540x960")
    ap.add_argument("--until", type=float, default=4.0, help="seconds each run lasts after its start")
    ap.add_argument("--timeout", type=float, default=90)
    ap.add_argument("--files", action="store_true", help="list the content files fetched before the first frame")
    a = ap.parse_args()
    sites = a.sites or [os.path.join(ROOT, "build-web", "site")]
    servers = {s: (s.split("=", 1) + [None])[1] for s in sites}
    browser = chromium()
    times = {s: [] for s in sites}
    for i in range(a.runs):
        for site in sites:
            r = run_once(browser, site.split("=", 1)[0], a.streaming, a.size, a.until, a.timeout, servers[site])
            if not r or r.get("firstFrameMs") is None:
                print("%s run %d: no first frame" % (site, i + 1))
                continue
            times[site].append(r["firstFrameMs"])
            print("%s run %d: first frame %.0f ms, %s content files (%.2f MB) fetched by then, %s on demand" % (
                site, i + 1, r["firstFrameMs"], r.get("firstFrameContentFiles"),
                (r.get("firstFrameContentBytes") or 0) / 1e6, len(r.get("firstFrameOnDemand") or [])), flush=True)
            if a.files:
                for line in r.get("fetches", []):
                    print("    %s" % line)
    for site in sites:
        if times[site]:
            print("%s: median %.0f ms over %d runs (min %.0f, max %.0f)" % (
                site, statistics.median(times[site]), len(times[site]), min(times[site]), max(times[site])))


if __name__ == "__main__":
    main()
