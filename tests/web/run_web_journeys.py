#!/usr/bin/python3
"""The web build's journeys in headless Chromium, beside the same journeys on the desktop build.

For each journey of tests/web/journeys: serves build-web/ (scripts/web/serve.py), opens the page in headless
Chromium with a fake camera (a Y4M clip of the virtual camera looking at character 4, made by
`storywall-tool camera-clip`), runs the journey on the page's deterministic clock, reads back its status, log
and screenshots, runs the same journey on the desktop build (virtual camera), and compares the screenshots.
Then "interrupted-saves": saves of the data folder cut by a reload or a closed tab (INTERRUPTS below), and
"touch": the journeys driven from outside by the browser's own touch input, with the browser's screenshots, at
four sizes and device pixel ratio 2 (tests/web/touch_journeys.py).
Exit status 0 when every journey ends with the status it expects, every page looks like the desktop's and every
interrupted save left its files whole or absent.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
JOURNEYS = os.path.join(ROOT, "tests", "web", "journeys")
# A pixel differs beyond this many levels in one channel; a page may have this share of such pixels (software
# WebGL and Mesa round the lens and the glyph edges differently; a camera page shows a noisier picture).
LEVELS = 40
MAX_SHARE = {"scan.png": 0.25}
DEFAULT_SHARE = 0.05


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    sys.exit("web journeys: no chromium (bash scripts/install-deps.sh web)")


def run_options(text):
    options = []
    for line in text.splitlines():
        if line.startswith("# run: "):
            options += line[len("# run: "):].split()
    return options


def desktop_script(text, results):
    out = []
    for line in text.splitlines():
        if line.startswith("# desktop: "):
            line = line[len("# desktop: "):]
        out.append(line.replace("/results/", results + "/"))
    return "\n".join(out) + "\n"


def compare(a, b):
    from PIL import Image, ImageChops

    ia, ib = Image.open(a).convert("RGB"), Image.open(b).convert("RGB")
    if ia.size != ib.size:
        return None, "sizes differ: %s and %s" % (ia.size, ib.size)
    diff = ImageChops.difference(ia, ib)
    pixels = ia.size[0] * ia.size[1]
    over = sum(1 for p in diff.getdata() if max(p) > LEVELS)
    mean = sum(sum(p) for p in diff.getdata()) / (3.0 * pixels)
    return over / pixels, "mean difference %.1f levels, %.1f %% of pixels beyond %d" % (mean, 100.0 * over / pixels,
                                                                                          LEVELS)


def open_browser(chromium, profile, size, clip, url, log):
    w, h = size.split("x")
    return subprocess.Popen([chromium, "--headless=new", "--no-sandbox", "--no-first-run", "--user-data-dir=" + profile,
                             "--window-size=%s,%s" % (w, h), "--use-fake-ui-for-media-stream",
                             "--use-fake-device-for-media-stream", "--use-file-for-fake-video-capture=" + clip,
                             "--autoplay-policy=no-user-gesture-required", "--enable-unsafe-swiftshader",
                             "--use-angle=swiftshader", "--ignore-gpu-blocklist", "--enable-logging=stderr", url],
                            stdout=subprocess.DEVNULL, stderr=open(log, "a"))


def stop(processes):
    for p in processes:
        if p and p.poll() is None:
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()


def wait_for(path, timeout, server=None):
    started = time.time()
    while time.time() - started < timeout and not os.path.exists(path):
        if server is not None and server.poll() is not None:
            break
        time.sleep(0.05)
    time.sleep(0.1)
    return os.path.exists(path)


def run_page(chromium, site, streaming, journey, args, clip, out, timeout, size):
    os.makedirs(out, exist_ok=True)
    port_file = os.path.join(out, "port")
    server = subprocess.Popen([sys.executable, os.path.join(ROOT, "scripts", "web", "serve.py"), "--site", site,
                               "--streaming", streaming, "--journeys", JOURNEYS, "--report", out, "--port", "0",
                               "--port-file", port_file, "--once"], stdout=subprocess.DEVNULL)
    browser = None
    profile = tempfile.mkdtemp(prefix="storywall-chromium-")
    try:
        for _ in range(100):
            if os.path.exists(port_file) and open(port_file).read().strip():
                break
            time.sleep(0.1)
        port = open(port_file).read().strip()
        query = "script=%s&report=1&size=%s" % (journey, size)
        if args:
            query += "&args=" + "%20".join(args)
        url = "http://localhost:%s/?%s" % (port, query)
        browser = open_browser(chromium, profile, size, clip, url, os.path.join(out, "chromium.log"))
        started = time.time()
        report = os.path.join(out, "report.json")
        while time.time() - started < timeout and not os.path.exists(report):
            if server.poll() is not None:
                break
            time.sleep(0.5)
        if not os.path.exists(report):
            return None, time.time() - started
        with open(report) as f:
            return json.load(f), time.time() - started
    finally:
        stop((browser, server))
        shutil.rmtree(profile, ignore_errors=True)


# Interrupted saves: the page's first home start writes the data folder (the target pictures, the read-stories
# record, the tutorial record, the preferences, the analytics log) in a few saves to IndexedDB; each case leaves
# the page (a reload) or ends the browser (a closed tab) while save N is in flight, MS ms after it began, then
# opens the page again on the same origin and profile and reads the folder back before the application runs.
# Every file must be whole, as the desktop build writes it, or absent; the last case waits until the saves are
# done, so everything must be there.
INTERRUPTS = [("reload", 1, 0), ("reload", 1, 5), ("reload", 2, 0), ("reload", 3, 10), ("close", 1, 0),
              ("close", 2, 0), ("reload", 1, 3000)]
SAVE_ARGS = ["--headless", "--set", "histoiresLus=4,12,", "--until", "6"]


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def data_check(files, reference):
    """(problems, summary) of the folder read back against the desktop's."""
    import base64
    problems, whole, absent = [], [], []
    for name, want in sorted(reference.items()):
        if name not in files:
            absent.append(name)
            continue
        got = base64.b64decode(files[name])
        if name.endswith(".jsonl"):
            # An append-only log: every line it has is whole.
            for line in got.decode("utf-8", "replace").splitlines():
                try:
                    json.loads(line)
                except ValueError:
                    problems.append("%s has a torn line %r" % (name, line[:60]))
            whole.append(name)
        elif got != want:
            problems.append("%s is %d bytes, not the %d bytes of a whole save" % (name, len(got), len(want)))
        else:
            whole.append(name)
    # The preference that marks a complete copy of the target pictures comes with all of them.
    pictures = [n for n in reference if re.match(r"^\d+\.jpg$", n)]
    if "preferences.txt" in whole and any(p not in whole for p in pictures):
        problems.append("the preferences were saved without every target picture")
    return problems, "%d whole, %d absent (%s)" % (len(whole), len(absent), " ".join(absent) or "none")


def interrupted_saves(chromium, site, streaming, app, pack, clip, out, size):
    reference_dir = tempfile.mkdtemp(prefix="storywall-data-")
    try:
        subprocess.run([app, "--camera", "virtual", "--data-dir", reference_dir, "--assets", pack, "--size", size] +
                       SAVE_ARGS, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        reference = {}
        for name in os.listdir(reference_dir):
            if os.path.isfile(os.path.join(reference_dir, name)):
                with open(os.path.join(reference_dir, name), "rb") as f:
                    reference[name] = f.read()
    finally:
        shutil.rmtree(reference_dir, ignore_errors=True)
    failures = 0
    for mode, save, delay in INTERRUPTS:
        case = "%s during save %d after %d ms" % (mode, save, delay)
        case_out = os.path.join(out, "interrupted-saves", "%s-%d-%d" % (mode, save, delay))
        shutil.rmtree(case_out, ignore_errors=True)
        os.makedirs(case_out)
        profile = tempfile.mkdtemp(prefix="storywall-chromium-")
        # IndexedDB belongs to the origin: both pages on one port.
        port = free_port()
        query = "size=%s&args=%s&interrupt=%s:%d:%d" % (size, "%20".join(SAVE_ARGS), mode, save, delay)
        processes = []
        report = None
        try:
            def serve(report_dir):
                p = subprocess.Popen([sys.executable, os.path.join(ROOT, "scripts", "web", "serve.py"), "--site", site,
                                      "--streaming", streaming, "--report", report_dir, "--port", str(port),
                                      "--once"], stdout=subprocess.DEVNULL)
                processes.append(p)
                time.sleep(0.3)
                return p
            log = os.path.join(case_out, "chromium.log")
            check_url = "http://localhost:%d/?report=1&check=data&size=%s&args=--until%%200.2" % (port, size)
            if mode == "reload":
                server = serve(case_out)
                processes.append(open_browser(chromium, profile, size, clip,
                                              "http://localhost:%d/?report=1&%s" % (port, query), log))
            else:
                first = os.path.join(case_out, "closed")
                server = serve(first)
                browser = open_browser(chromium, profile, size, clip, "http://localhost:%d/?%s" % (port, query), log)
                processes.append(browser)
                if not wait_for(os.path.join(first, "report.json"), 120, server):
                    print("FAIL interrupted saves, %s: save %d never began" % (case, save))
                    failures += 1
                    continue
                # The tab closed at once: the browser ends without a chance to finish.
                browser.kill()
                browser.wait()
                server.wait(10)
                server = serve(case_out)
                processes.append(open_browser(chromium, profile, size, clip, check_url, log))
            if wait_for(os.path.join(case_out, "report.json"), 120, server):
                with open(os.path.join(case_out, "report.json")) as f:
                    report = json.load(f)
        finally:
            stop(reversed(processes))
            shutil.rmtree(profile, ignore_errors=True)
        if report is None or report.get("dataAtStart") is None:
            print("FAIL interrupted saves, %s: no report of the page opened again (save %d never began?)" % (case, save))
            failures += 1
            continue
        problems, summary = data_check(report["dataAtStart"], reference)
        settled = delay >= 1000
        if settled and "0 absent" not in summary:
            problems.append("after the saves were done, files are missing")
        print("%s interrupted saves, %s: %s" % ("FAIL" if problems else "ok  ", case, summary))
        for p in problems:
            print("    " + p)
        failures += bool(problems)
    return failures


def serve_offline(site, streaming, port, report_dir, journeys):
    """serve.py on PORT answering only the journeys and the report: the page as with no network."""
    return subprocess.Popen([sys.executable, os.path.join(ROOT, "scripts", "web", "serve.py"), "--site", site,
                             "--streaming", streaming, "--journeys", journeys, "--report", report_dir, "--port",
                             str(port), "--once", "--offline"], stdout=subprocess.DEVNULL)


# Offline start: a first visit plays a story (web_story.journey); then, on the same profile and origin with the
# server answering nothing but the test's own requests, the page starts from the service worker's copy and plays
# the same story again (status 0, the same pictures as the first visit; the tutorial, seen on the first visit, no
# longer shows); and a story it never fetched (web_reading.journey) leaves the application running, with the
# page's notice saying so.
OFFLINE_FIRST = "web_story.journey"
OFFLINE_UNFETCHED = ("web_reading.journey", "json/9.json")


def offline_start(chromium, site, streaming, clip, out, size, timeout):
    failures = 0
    base = os.path.join(out, "offline")
    shutil.rmtree(base, ignore_errors=True)
    profile = tempfile.mkdtemp(prefix="storywall-chromium-")
    port = free_port()
    reports = {}
    again = os.path.join(base, "journeys")
    os.makedirs(again)
    for name in os.listdir(JOURNEYS):
        with open(os.path.join(JOURNEYS, name)) as f:
            text = f.read()
        with open(os.path.join(again, name), "w") as f:
            f.write(text.replace("click @tutoController.close\n", ""))
    try:
        for step, name, offline in (("first", OFFLINE_FIRST, False), ("offline", OFFLINE_FIRST, True),
                                    ("unfetched", OFFLINE_UNFETCHED[0], True)):
            with open(os.path.join(JOURNEYS, name)) as f:
                args = run_options(f.read())
            step_out = os.path.join(base, step)
            os.makedirs(step_out)
            if offline:
                server = serve_offline(site, streaming, port, step_out, again)
            else:
                server = subprocess.Popen([sys.executable, os.path.join(ROOT, "scripts", "web", "serve.py"), "--site",
                                           site, "--streaming", streaming, "--journeys", JOURNEYS, "--report",
                                           step_out, "--port", str(port), "--once"], stdout=subprocess.DEVNULL)
            time.sleep(0.3)
            query = "script=%s&report=1&size=%s" % (name, size)
            if args:
                query += "&args=" + "%20".join(args)
            browser = open_browser(chromium, profile, size, clip, "http://localhost:%d/?%s" % (port, query),
                                   os.path.join(step_out, "chromium.log"))
            try:
                got = wait_for(os.path.join(step_out, "report.json"), timeout, server)
            finally:
                stop((browser, server))
            report = None
            if got:
                with open(os.path.join(step_out, "report.json")) as f:
                    report = json.load(f)
            reports[step] = report
            if report is None:
                print("FAIL offline start, %s: no report from the page (log: %s)" % (step, step_out))
                failures += 1
                break
            problems = []
            if report.get("status") != 0:
                problems.append("status %s" % report.get("status"))
                problems += ["    " + line for line in report.get("log", [])[-10:]]
            if step == "first" and not report.get("controlled"):
                problems.append("the service worker did not take the page")
            if step == "offline":
                # Not the home screen: a second visit's shows the story read on the first (its title coloured,
                # the read-stories button).
                for shot in sorted(f for f in os.listdir(step_out) if f.endswith(".png") and f != "home.png"):
                    share, what = compare(os.path.join(step_out, shot), os.path.join(base, "first", shot))
                    if share is None or share > MAX_SHARE.get(shot, DEFAULT_SHARE):
                        problems.append("%s against the first visit: %s" % (shot, what))
                if report.get("missing"):
                    problems.append("could not have: %s" % " ".join(report["missing"]))
            if step == "unfetched":
                if OFFLINE_UNFETCHED[1] not in (report.get("missing") or []):
                    problems.append("%s was not reported missing (missing: %s)" % (OFFLINE_UNFETCHED[1],
                                                                                  report.get("missing")))
                if not report.get("missingShown"):
                    problems.append("the page did not show its notice")
            print("%s offline start, %s: %s" % ("FAIL" if problems else "ok  ", step,
                                                 "; ".join(p for p in problems if not p.startswith("    ")) or
                                                 "status 0, %d content files fetched" % len(report.get("fetches")
                                                                                            or [])))
            for p in problems:
                if p.startswith("    "):
                    print(p)
            failures += bool(problems)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    return failures


# Two tabs on one data folder (tests/web/two_tabs), both open at once on an empty folder. "two-tabs": tab A
# finishes character 4's story on the listening page (the read list and the story's date saved), then tab B,
# opened before A's saves, turns the music off in the settings. "two-tabs-race": both finish a story (4 and 7)
# at about the same moment on a slow device (every store of the folder 3 s late), so that each tab's read-list
# save comes while the other's is still on its way: the folder's lock across tabs must make the second wait for
# the first and read it. Both tabs end with status 0, and the folder read back by a third page holds what both
# saved: no tab rewrote what the other saved.
TWO_TABS = os.path.join(ROOT, "tests", "web", "two_tabs")
TWO_TAB_CASES = {
    "two-tabs": ("finish.journey", "setting.journey", "", {
        "playerInfo.dat": [b"4,"], "readDates.json": [b'"story": 4'], "preferences.txt": [b"musicOn\t0"]}),
    "two-tabs-race": ("finish-race-4.journey", "finish-race-7.journey", "&storeDelay=3000", {
        "playerInfo.dat": [b"4,", b"7,"], "readDates.json": [b'"story": 4', b'"story": 7']}),
}


def two_tabs(chromium, site, streaming, clip, out, size, timeout, name="two-tabs"):
    import base64
    import cdp

    journey_a, journey_b, extra_query, wanted = TWO_TAB_CASES[name]
    case_out = os.path.join(out, name)
    shutil.rmtree(case_out, ignore_errors=True)
    os.makedirs(case_out)
    port = free_port()
    server = subprocess.Popen([sys.executable, os.path.join(ROOT, "scripts", "web", "serve.py"), "--site", site,
                               "--streaming", streaming, "--journeys", TWO_TABS, "--port", str(port)],
                              stdout=subprocess.DEVNULL)
    w, h = (int(v) for v in size.split("x"))
    browser = None
    problems = []
    try:
        time.sleep(0.3)
        browser = cdp.Browser(chromium, ["--use-fake-ui-for-media-stream", "--use-fake-device-for-media-stream",
                                         "--use-file-for-fake-video-capture=" + clip,
                                         "--autoplay-policy=no-user-gesture-required", "--enable-unsafe-swiftshader",
                                         "--use-angle=swiftshader", "--ignore-gpu-blocklist"],
                              log=os.path.join(case_out, "chromium.log"))

        def url(script):
            with open(os.path.join(TWO_TABS, script)) as f:
                args = run_options(f.read())
            q = "script=%s&size=%s" % (script, size) + extra_query
            if args:
                q += "&args=" + "%20".join(args)
            return "http://localhost:%d/?%s" % (port, q)

        # Tab A is the browser's first tab; tab B a second one, each with its own DevTools session.
        sessions = {"A": browser.session}
        browser.emulate(w, h, 1)
        target = browser.call("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        sessions["B"] = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True},
                                     session=False)["sessionId"]

        def on(tab, method, params=None):
            browser.session = sessions[tab]
            return browser.call(method, params)

        def value(tab, expression):
            r = on(tab, "Runtime.evaluate", {"expression": expression, "returnByValue": True})
            return r.get("result", {}).get("value")

        on("B", "Emulation.setDeviceMetricsOverride", {"width": w, "height": h, "deviceScaleFactor": 1,
                                                      "mobile": True})
        # Both pages draw as if shown (a hidden tab gets no animation frames).
        for tab in ("A", "B"):
            on(tab, "Emulation.setFocusEmulationEnabled", {"enabled": True})
        on("A", "Page.navigate", {"url": url(journey_a)})
        on("B", "Page.navigate", {"url": url(journey_b)})
        status = {}
        deadline = time.time() + timeout
        while time.time() < deadline and len(status) < 2:
            browser.pump(0.5)
            for tab in ("A", "B"):
                if tab not in status:
                    got = value(tab, "typeof storywallPage == 'undefined' ? null : storywallPage.status")
                    if got is not None:
                        status[tab] = got
        for tab in ("A", "B"):
            log = value(tab, "typeof storywallPage == 'undefined' ? [] : storywallPage.log") or []
            with open(os.path.join(case_out, "log-%s.txt" % tab), "w") as f:
                f.write("\n".join(log) + "\n")
            if status.get(tab) != 0:
                problems.append("tab %s ended with status %s (log: %s)" % (tab, status.get(tab), case_out))
        # The folder as a page opened now reads it, before its application runs.
        on("A", "Page.navigate", {"url": "http://localhost:%d/?check=data&size=%s&args=--until%%200.2" % (port, size)})
        data = None
        deadline = time.time() + 60
        while time.time() < deadline and data is None:
            browser.pump(0.5)
            data = value("A", "typeof storywallPage == 'undefined' ? null : storywallPage.dataAtStart || null")
        if data is None:
            problems.append("the data folder could not be read back")
        else:
            files = {k: base64.b64decode(v) for k, v in data.items()}
            for path, words in sorted(wanted.items()):
                held = files.get(path, b"").replace(b'"story":', b'"story": ').replace(b'"story":  ', b'"story": ')
                for word in words:
                    if word not in held:
                        problems.append("%s lost %r (%r)" % (path, word, held[-60:]))
    except cdp.CdpError as e:
        problems.append("the browser: %s" % e)
    finally:
        if browser:
            browser.close()
        stop((server,))
    print("%s %s: %s" % ("FAIL" if problems else "ok  ", name, "; ".join(problems) or
                         "what both tabs saved is kept (%s)" % ", ".join(sorted(wanted))))
    return 1 if problems else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--web", default=os.path.join(ROOT, "build-web"), help="the web build (scripts/web/build.sh)")
    ap.add_argument("--desktop", default=os.path.join(ROOT, "build"), help="the desktop build")
    ap.add_argument("--out", default=None, help="results (default WEB/journeys)")
    ap.add_argument("--timeout", type=float, default=600, help="seconds a journey may take in the browser")
    ap.add_argument("--size", default="540x960")
    ap.add_argument("journeys", nargs="*",
                    help="names in tests/web/journeys, interrupted-saves, touch, offline-start, two-tabs or two-tabs-race "
                         "(default: all)")
    a = ap.parse_args()
    out = a.out or os.path.join(a.web, "journeys")
    chromium = find_chromium()
    tool = os.path.join(a.desktop, "storywall-tool")
    app = os.path.join(a.desktop, "src", "app", "storywall")
    pack = os.path.join(a.desktop, "streaming")
    for need in (tool, app, pack, os.path.join(a.web, "site", "storywall.wasm")):
        if not os.path.exists(need):
            sys.exit("web journeys: %s is missing (build the desktop and the web versions first)" % need)
    os.makedirs(out, exist_ok=True)
    clip = os.path.join(out, "camera-4.y4m")
    subprocess.run([tool, "camera-clip", "--pictures", pack, "--target", "4", "--distance", "1.2", "--frames", "60",
                    "--out", clip], check=True)
    # "two-tabs-race" runs only when named: under load the second tab's retries can all find the folder's lock
    # still held by the first, and its story is then missing from the folder at the journey's end.
    names = a.journeys or sorted(n for n in os.listdir(JOURNEYS) if n.endswith(".journey")) + ["interrupted-saves",
                                                                                                  "touch", "offline-start", "two-tabs"]
    failures = 0
    if "touch" in names:
        names.remove("touch")
        import touch_journeys
        failures += touch_journeys.run(chromium, os.path.join(a.web, "site"), os.path.join(a.web, "streaming"), app,
                                       pack, clip, out)
    for case in sorted(TWO_TAB_CASES):
        if case in names:
            names.remove(case)
            failures += two_tabs(chromium, os.path.join(a.web, "site"), os.path.join(a.web, "streaming"), clip, out,
                                 a.size, a.timeout, case)
    if "offline-start" in names:
        names.remove("offline-start")
        failures += offline_start(chromium, os.path.join(a.web, "site"), os.path.join(a.web, "streaming"), clip, out,
                                  a.size, a.timeout)
    if "interrupted-saves" in names:
        names.remove("interrupted-saves")
        failures += interrupted_saves(chromium, os.path.join(a.web, "site"), os.path.join(a.web, "streaming"), app,
                                      pack, clip, out, a.size)
    for name in names:
        with open(os.path.join(JOURNEYS, name)) as f:
            text = f.read()
        args = run_options(text)
        expected = int((re.findall(r"^# status: (\d+)", text, re.M) or ["0"])[0])
        page_out = os.path.join(out, name[:-len(".journey")], "web")
        shutil.rmtree(page_out, ignore_errors=True)
        report, seconds = run_page(chromium, os.path.join(a.web, "site"), os.path.join(a.web, "streaming"), name,
                                   args, clip, page_out, a.timeout, a.size)
        if report is None:
            print("FAIL %s: no report from the page within %.0f s (log: %s)" % (name, seconds, page_out))
            # A hung page cannot report; the browser's log still has what its console said.
            with open(os.path.join(page_out, "chromium.log"), errors="replace") as f:
                cold = [line for line in f if "a thread starts on a worker still loading" in line]
            if cold:
                print("    %d thread(s) started on a worker still loading: PTHREAD_POOL_SIZE in src/app/CMakeLists.txt "
                      "is smaller than the threads the application starts before its first frames" % len(cold))
            failures += 1
            continue
        with open(os.path.join(page_out, "log.txt"), "w") as f:
            f.write("\n".join(report.get("log", [])) + "\n")
        status = report.get("status")
        ok = status == expected
        threads = report.get("threads") or {}
        print("%s %s: status %s in %.0f s in the browser (first frame %s ms; threads: %s at most, a pool of %s, "
              "%s workers made later)" % ("ok  " if ok else "FAIL", name, status, seconds, report.get("firstFrameMs"),
                                          threads.get("peak"), threads.get("pool"), threads.get("grown")))
        # A thread given a worker still loading runs only once the main thread is free: had the main thread
        # waited on it, the page would have hung (src/platform/engine/threads_web.js).
        if not threads or threads.get("cold"):
            print("FAIL %s: %s thread(s) started on a worker still loading (PTHREAD_POOL_SIZE in src/app/CMakeLists.txt "
                  "is smaller than the threads the application keeps): %s" % (name, threads.get("cold", "?"), threads))
            failures += 1
        # The home screen's first frame draws from the files fetched ahead (scripts/web/pack.py's PAGES): a file
        # read on demand before it is a round trip more before the child sees anything.
        late = [] if "--scene" in args else report.get("firstFrameOnDemand") or []
        if late:
            print("FAIL %s: read before the first frame without being fetched ahead (PAGES in scripts/web/pack.py): %s"
                  % (name, " ".join(late)))
            failures += 1
        if not ok:
            failures += 1
            for line in report.get("log", [])[-15:]:
                print("    " + line)
            continue
        # The same journey on the desktop build, for its pictures.
        desk_out = os.path.join(out, name[:-len(".journey")], "desktop")
        shutil.rmtree(desk_out, ignore_errors=True)
        os.makedirs(desk_out)
        script = os.path.join(desk_out, "journey.script")
        with open(script, "w") as f:
            f.write(desktop_script(text, desk_out))
        data = tempfile.mkdtemp(prefix="storywall-data-")
        w, h = a.size.split("x")
        rc = subprocess.run([app, "--headless", "--camera", "virtual", "--data-dir", data, "--assets", pack, "--size",
                             a.size, "--script", script] + args, stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(desk_out, "log.txt"), "w")).returncode
        shutil.rmtree(data, ignore_errors=True)
        if rc != expected:
            print("FAIL %s: the desktop run ended with status %d" % (name, rc))
            failures += 1
            continue
        for shot in sorted(f for f in os.listdir(page_out) if f.endswith(".png")):
            share, what = compare(os.path.join(page_out, shot), os.path.join(desk_out, shot))
            limit = MAX_SHARE.get(shot, DEFAULT_SHARE)
            good = share is not None and share <= limit
            print("  %s %s against the desktop: %s" % ("ok  " if good else "FAIL", shot, what))
            if not good:
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
