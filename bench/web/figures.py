#!/usr/bin/python3
"""The web build's figures beside the desktop's, for one build or several compared back to back.

For each web build (NAME=SITE,STREAMING[,SERVE_PY]: the page folder, its content folder and, for a build of
another tree, that tree's own server), each run, alternating between the builds as the machine's load changes:

- first visit: a fresh headless Chromium profile opens the page (the virtual camera, 540x960 unless --size) and
  leaves it on its home page for --home seconds; the bytes the server sent (counted by a proxy in front of it,
  headers included), the time to the first home frame (the page's own count, from its script's start), and the
  browser's process tree's memory while it runs (the peak of the sum of every process's resident and
  proportional set sizes, and of each kind of process);
- second visit: the same profile opens the page again: the same figures;
- frames per page (--frames): each page opened on its own (--scene N) for --page-seconds in real time, the
  frames drawn (the application's "frames drawn" line) over that time.

--desktop BUILD_DIR runs the desktop build's window under Xvfb with the same options: time to its first frame
(from the process's start), its peak resident memory, and the same frames per page.

Only ratios between figures taken in the same run mean much on a shared machine.
"""
import argparse
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGES = ["home", "scan", "choice", "reading", "listening"]


def chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    sys.exit("figures: no chromium (bash scripts/install-deps.sh web)")


class CountingProxy:
    """Forwards every connection on a local port to the server's and counts the bytes sent back."""

    def __init__(self, upstream_port):
        self.upstream = upstream_port
        self.sent = 0
        self.requests = 0
        self.lock = threading.Lock()
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(128)
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.accept, daemon=True).start()

    def take(self):
        with self.lock:
            sent, requests = self.sent, self.requests
            self.sent = self.requests = 0
        return sent, requests

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            try:
                server = socket.create_connection(("127.0.0.1", self.upstream))
            except OSError:
                client.close()
                continue
            threading.Thread(target=self.pipe, args=(client, server, False), daemon=True).start()
            threading.Thread(target=self.pipe, args=(server, client, True), daemon=True).start()

    def pipe(self, source, sink, counted):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                if counted:
                    with self.lock:
                        self.sent += len(data)
                else:
                    # Requests: the lines that start one (a connection may carry several).
                    with self.lock:
                        self.requests += data.count(b" HTTP/1.")
                sink.sendall(data)
        except OSError:
            pass
        finally:
            for s in (source, sink):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                s.close()


def process_tree(root_pid):
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(name))
    tree, todo = [], [root_pid]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def memory_of(pid):
    """(kind, resident kB, proportional kB) of a process, or None once it is gone."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            # Chromium's children rewrite their command line as one string.
            args = f.read().replace(b"\0", b" ").split()
        kind = "browser"
        for a in args:
            if a.startswith(b"--type="):
                kind = a[len(b"--type="):].decode()
                if kind == "utility":
                    for b in args:
                        if b.startswith(b"--utility-sub-type="):
                            kind = b.split(b"=", 1)[1].decode().split(".")[-1]
        rss = pss = 0
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Rss:"):
                    rss = int(line.split()[1])
                elif line.startswith("Pss:"):
                    pss = int(line.split()[1])
        return kind, rss, pss
    except (OSError, ValueError):
        return None


class MemoryWatch:
    """Samples a process tree twice a second; keeps the peak of the sums and each kind's at that peak."""

    def __init__(self, pid):
        self.pid = pid
        self.peak = {"rss": 0, "pss": 0, "kinds": {}, "processes": 0}
        self.stop = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stop:
            kinds, rss, pss, count = {}, 0, 0, 0
            for pid in process_tree(self.pid):
                m = memory_of(pid)
                if not m:
                    continue
                count += 1
                rss += m[1]
                pss += m[2]
                kinds[m[0]] = kinds.get(m[0], 0) + m[2]
            if pss > self.peak["pss"]:
                self.peak = {"rss": rss, "pss": pss, "kinds": kinds, "processes": count}
            time.sleep(0.5)

    def finish(self):
        self.stop = True
        self.thread.join()
        return self.peak


class WebBuild:
    def __init__(self, given):
        name, _, rest = given.partition("=")
        parts = rest.split(",")
        if len(parts) < 2:
            sys.exit("figures: a build is NAME=SITE,STREAMING[,SERVE_PY], not %s" % given)
        self.name, self.site, self.streaming = name, parts[0], parts[1]
        self.serve = parts[2] if len(parts) > 2 else os.path.join(ROOT, "scripts", "web", "serve.py")

    def start(self):
        self.out = tempfile.mkdtemp(prefix="storywall-figures-")
        port_file = os.path.join(self.out, "port")
        self.server = subprocess.Popen([sys.executable, self.serve, "--site", self.site, "--streaming", self.streaming,
                                        "--report", self.out, "--port", "0", "--port-file", port_file],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(port_file) and open(port_file).read().strip():
                break
            time.sleep(0.1)
        self.proxy = CountingProxy(int(open(port_file).read().strip()))

    def stop(self):
        self.server.terminate()
        self.server.wait(10)
        self.proxy.listener.close()
        shutil.rmtree(self.out, ignore_errors=True)

    def visit(self, browser, profile, size, args, timeout):
        """Opens the page until it reports; its report, the bytes sent, the requests and the peak memory."""
        report = os.path.join(self.out, "report.json")
        if os.path.exists(report):
            os.remove(report)
        self.proxy.take()
        url = "http://localhost:%d/?report=1&size=%s&args=%s" % (self.proxy.port, size, urllib.parse.quote(args))
        w, h = size.split("x")
        page = subprocess.Popen([browser, "--headless=new", "--no-sandbox", "--no-first-run",
                                 "--user-data-dir=" + profile, "--window-size=%s,%s" % (w, h),
                                 "--autoplay-policy=no-user-gesture-required", "--enable-unsafe-swiftshader",
                                 "--use-angle=swiftshader", "--ignore-gpu-blocklist", url],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        watch = MemoryWatch(page.pid)
        started = time.time()
        while time.time() - started < timeout and not os.path.exists(report):
            time.sleep(0.2)
        time.sleep(0.5)
        memory = watch.finish()
        page.terminate()
        try:
            page.wait(10)
        except subprocess.TimeoutExpired:
            page.kill()
            page.wait()
        sent, requests = self.proxy.take()
        result = None
        if os.path.exists(report):
            with open(report) as f:
                result = json.load(f)
        return result, sent, requests, memory


def frames_drawn(lines):
    for line in lines:
        if "frames drawn: " in line:
            return int(line.rsplit("frames drawn: ", 1)[1].split()[0])
    return None


def web_runs(builds, a, browser):
    rows = {b.name: {"first": [], "second": [], "pages": {p: [] for p in PAGES}} for b in builds}
    for b in builds:
        b.start()
    try:
        for run in range(a.runs):
            for b in builds:
                profile = tempfile.mkdtemp(prefix="storywall-figures-profile-")
                try:
                    for visit in ("first", "second"):
                        r, sent, requests, memory = b.visit(browser, profile, a.size,
                                                            "--camera virtual --until %g" % a.home, a.timeout)
                        entry = {"bytes": sent, "requests": requests, "memory": memory,
                                 "firstFrameMs": r and r.get("firstFrameMs"),
                                 "heap": r and r.get("wasmHeapBytes"), "threads": r and r.get("threads")}
                        rows[b.name][visit].append(entry)
                        print("%s run %d %s visit: %.2f MB in %d requests, first frame %s ms, process tree %d MB "
                              "PSS (%d MB RSS, %d processes: %s), heap %s, threads %s" % (
                                  b.name, run + 1, visit, sent / 1e6, requests,
                                  "%.0f" % entry["firstFrameMs"] if entry["firstFrameMs"] else "-",
                                  memory["pss"] / 1024, memory["rss"] / 1024, memory["processes"],
                                  ", ".join("%s %d" % (k, v / 1024) for k, v in sorted(memory["kinds"].items())),
                                  "%d MiB" % (entry["heap"] / 2**20) if entry["heap"] else "-",
                                  json.dumps(entry["threads"])), flush=True)
                finally:
                    shutil.rmtree(profile, ignore_errors=True)
            if not a.frames:
                continue
            for scene, page_name in enumerate(PAGES):
                for b in builds:
                    profile = tempfile.mkdtemp(prefix="storywall-figures-profile-")
                    try:
                        r, _, _, _ = b.visit(browser, profile, a.size, "--camera virtual --verbose --until %g --scene %d"
                                             % (a.page_seconds, scene), a.timeout)
                    finally:
                        shutil.rmtree(profile, ignore_errors=True)
                    n = frames_drawn(r["log"]) if r else None
                    rate = n / a.page_seconds if n is not None else None
                    rows[b.name]["pages"][page_name].append(rate)
                    print("%s run %d %s: %s frames a second" % (b.name, run + 1, page_name,
                                                                "%.1f" % rate if rate is not None else "-"), flush=True)
    finally:
        for b in builds:
            b.stop()
    return rows


def desktop_runs(build, a):
    binary = os.path.join(build, "src", "app", "storywall")
    display = ":%d" % (90 + os.getpid() % 100)
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1920x1920x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    env = dict(os.environ, DISPLAY=display)
    result = {"first": [], "peak": [], "pages": {p: [] for p in PAGES}}
    try:
        for run in range(a.runs):
            data = tempfile.mkdtemp(prefix="storywall-figures-data-")
            try:
                w, h = a.size.split("x")
                start = time.perf_counter()
                proc = subprocess.Popen([binary, "--verbose", "--camera", "virtual", "--size", "%sx%s" % (w, h),
                                         "--until", "%g" % a.home, "--data-dir", data], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                first, peak = None, 0
                for line in proc.stdout:
                    if first is None and "first frame rendered" in line:
                        first = (time.perf_counter() - start) * 1000
                    if "run ended at" in line:
                        try:
                            with open("/proc/%d/status" % proc.pid) as f:
                                peak = next(int(l.split()[1]) for l in f if l.startswith("VmHWM:"))
                        except (OSError, StopIteration):
                            pass
                proc.wait()
                result["first"].append(first)
                result["peak"].append(peak)
                print("desktop run %d: first frame %s ms, peak resident %d MB" % (
                    run + 1, "%.0f" % first if first else "-", peak / 1024), flush=True)
                if not a.frames:
                    continue
                for scene, page_name in enumerate(PAGES):
                    out = subprocess.run([binary, "--verbose", "--camera", "virtual", "--size", "%sx%s" % (w, h),
                                          "--until", "%g" % a.page_seconds, "--scene", str(scene), "--data-dir", data],
                                         env=env, capture_output=True, text=True).stderr.splitlines()
                    n = frames_drawn(out)
                    rate = n / a.page_seconds if n is not None else None
                    result["pages"][page_name].append(rate)
                    print("desktop run %d %s: %s frames a second" % (run + 1, page_name,
                                                                     "%.1f" % rate if rate is not None else "-"),
                          flush=True)
            finally:
                shutil.rmtree(data, ignore_errors=True)
    finally:
        xvfb.terminate()
        xvfb.wait()
    return result


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def show(v, fmt):
    return fmt % v if v is not None else "-"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("builds", nargs="*", help="NAME=SITE,STREAMING[,SERVE_PY] (default: this tree's build-web)")
    ap.add_argument("--desktop", help="a desktop build folder to measure beside them")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--size", default="540x960")
    ap.add_argument("--home", type=float, default=20, help="seconds each visit stays on the home page")
    ap.add_argument("--frames", action="store_true", help="frames per page too")
    ap.add_argument("--page-seconds", type=float, default=8)
    ap.add_argument("--timeout", type=float, default=120)
    ap.add_argument("--json", help="writes every figure here")
    a = ap.parse_args()
    specs = a.builds or ["this=%s,%s" % (os.path.join(ROOT, "build-web", "site"),
                                        os.path.join(ROOT, "build-web", "streaming"))]
    builds = [WebBuild(s) for s in specs]
    rows = web_runs(builds, a, chromium())
    desktop = desktop_runs(a.desktop, a) if a.desktop else None

    print("\nmedians over %d runs at %s:" % (a.runs, a.size))
    for b in builds:
        r = rows[b.name]
        for visit in ("first", "second"):
            e = r[visit]
            print("  %s, %s visit: %s MB in %s requests; first frame %s ms; process tree %s MB PSS, %s MB RSS" % (
                b.name, visit, show(median([x["bytes"] / 1e6 for x in e]), "%.2f"),
                show(median([x["requests"] for x in e]), "%.0f"), show(median([x["firstFrameMs"] for x in e]), "%.0f"),
                show(median([x["memory"]["pss"] / 1024 for x in e]), "%.0f"),
                show(median([x["memory"]["rss"] / 1024 for x in e]), "%.0f")))
        if a.frames:
            print("  %s, frames a second: %s" % (b.name, ", ".join(
                "%s %s" % (p, show(median(r["pages"][p]), "%.1f")) for p in PAGES)))
    if desktop:
        print("  desktop window: first frame %s ms; peak resident %s MB" % (
            show(median(desktop["first"]), "%.0f"), show(median([p / 1024 for p in desktop["peak"]]), "%.0f")))
        if a.frames:
            print("  desktop window, frames a second: %s" % ", ".join(
                "%s %s" % (p, show(median(desktop["pages"][p]), "%.1f")) for p in PAGES))
    if a.json:
        with open(a.json, "w") as f:
            json.dump({"web": rows, "desktop": desktop}, f, indent=1)


if __name__ == "__main__":
    main()
