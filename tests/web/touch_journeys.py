#!/usr/bin/python3
"""The web build driven from outside, as a family meets it: the browser's own touch input and its own screenshots.

Each journey opens the page in headless Chromium emulating a touch device (a size in CSS pixels, a device pixel
ratio), runs the application in real time on Chromium's fake camera (a clip looking at character 4), and moves
through it only with the browser's touch events (DevTools Input.dispatchTouchEvent) at the places a finger
would touch: where the desktop build shows the button at that screen size (its `where @NAME` script line). The
pictures are the browser's (Page.captureScreenshot). What the application did is read from its log (the page
keeps it in storywallPage.log); nothing of the application is called from here.

A journey fails when a tap lands on anything but the canvas (an element above it takes it), when the loading
layer is still shown after the first frame, or when a page the tap should open does not open in time.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SIZES = ["540x960", "540x1260", "768x1024", "1080x1920"]
SCALE = 2
# The practice wall's character the fake camera clip looks at, and the story the choice page finds for it.
CHARACTER = 4
# Where the desktop build shows each button: (node, the desktop run's options, its script up to the moment).
PLACES = {
    "tutorial close": ("tutoController.close", [], "at 1"),
    "one character": ("HomeControl.play1Btn", [], "at 1\nclick @tutoController.close\nwait 2.5"),
    "practice wall head": ("PracticeWall.heads.%d" % CHARACTER,
                           ["--scene", "1", "--set", "characterNumber=1", "--camera", "/dev/null"], "at 2"),
    "reading": ("CharactersChoisePageController.lecture",
                ["--scene", "2", "--set", "characterNumber=1", "--set", "currentTargetId=%d" % CHARACTER,
                 "--set", "currentCharacterId=%d" % CHARACTER], "at 4"),
}


def browser_flags(clip):
    flags = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist",
             "--autoplay-policy=no-user-gesture-required", "--enable-logging=stderr"]
    if clip:
        flags += ["--use-fake-ui-for-media-stream", "--use-fake-device-for-media-stream",
                  "--use-file-for-fake-video-capture=" + clip]
    return flags


def portrait_column(width, height, aspect=0.75):
    """The part of a window the pages draw in (as render::portraitColumnOf): (x, width)."""
    if width * 4 <= height * 3:
        return 0, width
    w = max(1, min(width, int(round(height * min(max(aspect, 0.3), 0.75)))))
    return (width - w) // 2, w


def desktop_places(app, pack, size, names):
    """{name: (x, y)} in screen pixels, where the desktop build at this size shows each button (in the
    window: a landscape one shows the pages in a centred portrait column)."""
    found = {}
    for key in names:
        node, options, lines = PLACES[key]
        data = tempfile.mkdtemp(prefix="storywall-data-")
        script = os.path.join(data, "where.script")
        with open(script, "w") as f:
            f.write("%s\nwhere @%s\n" % (lines, node))
        try:
            run = subprocess.run([app, "--headless", "--camera", "virtual", "--data-dir", data, "--assets", pack,
                                  "--size", size, "--script", script] + options, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True)
        finally:
            shutil.rmtree(data, ignore_errors=True)
        m = re.search(r"where %s ([-\d.e]+) ([-\d.e]+)" % re.escape(node), run.stdout)
        if not m:
            raise RuntimeError("the desktop build shows no %s at %s:\n%s" % (node, size, run.stdout[-2000:]))
        w, h = (int(v) for v in size.split("x"))
        found[key] = (float(m.group(1)) + portrait_column(w, h)[0], float(m.group(2)))
    return found


class Page:
    """One page in the browser, served by scripts/web/serve.py."""

    def __init__(self, chromium, site, streaming, out, clip, width, height, scale, query="", landscape=None,
                 camera="allowed", extra_flags=(), came_from=None):
        self.out = out
        os.makedirs(out, exist_ok=True)
        port_file = os.path.join(out, "port")
        if os.path.exists(port_file):
            os.remove(port_file)
        self.server = subprocess.Popen([sys.executable, os.path.join(ROOT, "scripts", "web", "serve.py"), "--site",
                                        site, "--streaming", streaming, "--port", "0", "--port-file", port_file],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(port_file) and open(port_file).read().strip():
                break
            time.sleep(0.1)
        self.port = open(port_file).read().strip()
        flags = browser_flags(clip) + list(extra_flags)
        if camera != "allowed":
            # The family says no: the browser's answer to the page's question (the fake device stays).
            flags = [f for f in flags if f != "--use-fake-ui-for-media-stream"]
        self.browser = cdp.Browser(chromium, flags, log=os.path.join(out, "chromium.log"))
        if camera == "refused":
            self.browser.call("Browser.setPermission", {"permission": {"name": "camera"}, "setting": "denied",
                                                         "origin": "http://localhost:%s" % self.port}, session=False)
        self.browser.emulate(width, height, scale, landscape=landscape)
        if came_from:
            # The page the family was on before: the browser's back leads there.
            self.browser.navigate("http://localhost:%s/%s" % (self.port, came_from))
            self.browser.pump(1)
        self.started = time.time()
        self.browser.navigate("http://localhost:%s/%s" % (self.port, query))
        self.problems = []
        self.shots = []

    def log(self):
        return self.browser.evaluate("typeof storywallPage == 'undefined' ? [] : storywallPage.log") or []

    def wait_for(self, what, test, timeout):
        """Waits until test() is true; False (with a problem noted) when it never is."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if test():
                return True
            self.browser.pump(0.25)
        self.problems.append("%s: not within %.0f s" % (what, timeout))
        return False

    def scene_loaded(self, index, after=0):
        pattern = re.compile(r"scene %d \(.*\) loaded" % index)
        return lambda: sum(1 for line in self.log() if pattern.search(line)) > after

    def first_frame(self, timeout=180):
        ok = self.wait_for("the first frame", lambda: self.browser.evaluate(
            "typeof storywallPage != 'undefined' && storywallPage.firstFrame !== null"), timeout)
        if ok:
            self.first_frame_ms = self.browser.evaluate("storywallPage.firstFrame - storywallPage.started")
            # Nothing covers the page once the application draws (a moment for the page's own style to apply).
            self.browser.pump(0.3)
            covering = self.browser.evaluate(
                "(function(){var l=document.getElementById('loading');"
                "return l && getComputedStyle(l).display != 'none' ? 'shown' : 'gone';})()")
            if covering != "gone":
                self.problems.append("the loading layer is still shown after the first frame")
        return ok

    def tap(self, what, x, y):
        """A finger on (x, y); the element there must be the canvas."""
        held = self.browser.element_at(x, y)
        if held != "canvas#canvas":
            self.problems.append("a tap on %s at (%.0f, %.0f) lands on %s, not on the canvas" % (what, x, y, held))
        self.browser.tap(x, y)

    def shot(self, name):
        path = self.browser.screenshot(os.path.join(self.out, name))
        self.shots.append(path)
        return path

    def close(self):
        try:
            with open(os.path.join(self.out, "log.txt"), "w") as f:
                f.write("\n".join(self.log()) + "\n")
        except (cdp.CdpError, OSError):
            pass
        self.browser.close()
        if self.server.poll() is None:
            self.server.terminate()
            self.server.wait(10)


def to_story(page, places, camera="allowed"):
    """From the first frame to the reading page by touch: the tutorial closed, the one-character button, the
    character found (by the camera, or by a tap on the practice wall), the reading button."""
    if not page.first_frame():
        return
    if not page.wait_for("the home page", page.scene_loaded(0), 30):
        return
    page.browser.pump(2.5)
    page.shot("tutorial.png")
    page.tap("the tutorial's close button", *places["tutorial close"])
    page.browser.pump(2.5)
    page.shot("home.png")
    page.tap("the one-character button", *places["one character"])
    if not page.wait_for("the scan page after the tap on the one-character button", page.scene_loaded(1), 20):
        page.shot("home-after-tap.png")
        return
    page.browser.pump(2)
    if camera != "allowed":
        if not page.wait_for("the practice wall in place of the refused camera", lambda: any(
                "practice wall: shown" in line for line in page.log()), 30):
            return
        # The panel grows in with the frame's next picture.
        page.browser.pump(1)
        page.shot("practice-wall.png")
        page.tap("the practice wall's character %d" % CHARACTER, *places["practice wall head"])
    page.shot("scan.png")
    if not page.wait_for("the choice page after character %d was found" % CHARACTER, page.scene_loaded(2), 90):
        page.shot("scan-late.png")
        return
    page.browser.pump(4)
    page.shot("choice.png")
    page.tap("the reading button", *places["reading"])
    if not page.wait_for("the reading page after the tap on the reading button", page.scene_loaded(3), 20):
        page.shot("choice-after-tap.png")
        return
    page.browser.pump(3)
    page.shot("reading.png")


def journey(camera):
    def run(chromium, site, streaming, app, pack, clip, out, size, scale):
        w, h = (int(v) for v in size.split("x"))
        names = ["tutorial close", "one character", "reading"]
        if camera != "allowed":
            names.append("practice wall head")
        places = desktop_places(app, pack, size, names)
        page = Page(chromium, site, streaming, out, clip, w, h, scale, camera=camera)
        try:
            to_story(page, places, camera)
        except cdp.CdpError as e:
            page.problems.append("the browser: %s" % e)
        finally:
            page.close()
        return page
    return run


def turned(chromium, site, streaming, app, pack, clip, out, size, scale):
    """The tablet or phone turned: home in portrait, turned to landscape (the canvas follows, the page in a
    centred column), the one-character button tapped there, the scan page turned back to portrait."""
    w, h = (int(v) for v in size.split("x"))
    portrait = desktop_places(app, pack, size, ["tutorial close", "one character"])
    # Turned, the page keeps its upright layout in a column of the upright shape: the same places, scaled.
    x0, cw = portrait_column(h, w, w / h)
    landscape = {k: (x0 + x * cw / w, y * cw / w) for k, (x, y) in portrait.items()}
    page = Page(chromium, site, streaming, out, clip, w, h, scale, landscape=False)

    def canvas_follows(cw, ch):
        size = page.browser.evaluate("[document.getElementById('canvas').width, "
                                     "document.getElementById('canvas').height]")
        want = [int(cw * scale), int(ch * scale)]
        if size != want:
            page.problems.append("the canvas is %s pixels in a %dx%d page, not %s" % (size, cw, ch, want))

    try:
        if not page.first_frame() or not page.wait_for("the home page", page.scene_loaded(0), 30):
            return page
        page.browser.pump(2.5)
        page.tap("the tutorial's close button", *portrait["tutorial close"])
        page.browser.pump(2.5)
        page.shot("home-portrait.png")
        page.browser.emulate(h, w, scale, landscape=True)
        page.browser.pump(2)
        canvas_follows(h, w)
        page.shot("home-landscape.png")
        page.tap("the one-character button (landscape)", *landscape["one character"])
        if not page.wait_for("the scan page after the tap in landscape", page.scene_loaded(1), 20):
            page.shot("home-landscape-after-tap.png")
            return page
        page.browser.pump(2.5)
        page.shot("scan-landscape.png")
        page.browser.emulate(w, h, scale, landscape=False)
        page.browser.pump(2)
        canvas_follows(w, h)
        page.shot("scan-portrait.png")
    except cdp.CdpError as e:
        page.problems.append("the browser: %s" % e)
    finally:
        page.close()
    return page


def turned_mid_page(chromium, site, streaming, app, pack, clip, out, size, scale):
    """A phone opened lying down, then turned upright on the home page: the page is laid out again for the
    upright screen (its buttons where a page built upright has them: the one-character button is tapped there),
    and the scan page it opens keeps its layout when the phone is laid down again (the same upright shape)."""
    w, h = (int(v) for v in size.split("x"))
    upright = desktop_places(app, pack, size, ["one character"])
    page = Page(chromium, site, streaming, out, clip, h, w, scale, landscape=True)
    try:
        if not page.first_frame() or not page.wait_for("the home page", page.scene_loaded(0), 30):
            return page
        page.browser.pump(2.5)
        page.shot("home-lying.png")
        page.browser.emulate(w, h, scale, landscape=False)
        if not page.wait_for("the home page laid out again once upright", lambda: any(
                "page 0: laid out again for a %dx%d screen" % (w * scale, h * scale) in line
                for line in page.log()), 10):
            return page
        if not page.wait_for("the home page built again", page.scene_loaded(0, after=1), 10):
            return page
        page.browser.pump(3)
        page.shot("home-upright.png")
        page.tap("the one-character button (upright)", *upright["one character"])
        if not page.wait_for("the scan page after the tap on the upright home page", page.scene_loaded(1), 20):
            page.shot("home-upright-after-tap.png")
            return page
        page.browser.pump(2.5)
        page.shot("scan-upright.png")
        page.browser.emulate(h, w, scale, landscape=True)
        page.browser.pump(2.5)
        page.shot("scan-lying.png")
        if any("laid out again" in line for line in page.log() if "page 1" in line):
            page.problems.append("the scan page was built again when laid down in the upright shape it had")
    except cdp.CdpError as e:
        page.problems.append("the browser: %s" % e)
    finally:
        page.close()
    return page


def back_button(chromium, site, streaming, app, pack, clip, out, size, scale):
    """The browser's own back button (its history, as the button moves in it): on the scan page it goes home as
    the page's close button does, and the page stays; on home with nothing open it leaves the page, to the page
    the family came from, as on any other page."""
    w, h = (int(v) for v in size.split("x"))
    places = desktop_places(app, pack, size, ["tutorial close", "one character"])
    came_from = "storywall.webmanifest"
    page = Page(chromium, site, streaming, out, clip, w, h, scale, came_from=came_from)

    def entries():
        index, entries = page.browser.history()
        return index, [url.rsplit("/", 1)[-1] for _, url in entries]

    def back_presses():
        return sum(1 for line in page.log() if "back key: " in line)

    try:
        if not page.first_frame() or not page.wait_for("the home page", page.scene_loaded(0), 30):
            return page
        page.browser.pump(2.5)
        page.tap("the tutorial's close button", *places["tutorial close"])
        page.browser.pump(2.5)
        # Nowhere to go back to inside the application: no entry of its own above the page's (the one
        # the page was opened at, after the one the family came from).
        urls = [url for _, url in page.browser.history()[1]]
        landing = next(i for i, url in enumerate(urls) if url.endswith(came_from)) + 1
        if not page.wait_for("home with nothing open keeping no history entry of its own",
                             lambda: entries()[0] == landing, 5):
            page.problems.append("history on home: %s" % (entries(),))
        page.tap("the one-character button", *places["one character"])
        if not page.wait_for("the scan page after the tap on the one-character button", page.scene_loaded(1), 20):
            return page
        page.browser.pump(2)
        if not page.wait_for("the scan page keeping a history entry for the back button",
                             lambda: entries()[0] == landing + 1, 5):
            page.problems.append("history on the scan page: %s" % (entries(),))
            return page
        page.shot("scan.png")
        page.browser.back()
        if not page.wait_for("home again after the browser's back button on the scan page",
                             page.scene_loaded(0, after=1), 20):
            page.shot("scan-after-back.png")
            return page
        if back_presses() != 1:
            page.problems.append("the back button gave the application %d back presses, not 1" % back_presses())
        page.browser.pump(2.5)
        page.shot("home-after-back.png")
        if page.browser.evaluate("location.pathname") != "/":
            page.problems.append("the browser's back button left the application on the scan page")
        # Home with nothing open: the next press leaves the page, for the one before.
        if not page.wait_for("home dropping its history entry", lambda: entries()[0] == landing, 5):
            page.problems.append("history on home after the back button: %s" % (entries(),))
            return page
        page.browser.back()

        def left():
            try:
                return page.browser.evaluate("location.pathname") == "/" + came_from
            except cdp.CdpError:
                # Between the two pages.
                return False
        if not page.wait_for("the browser's back button on home leaving the page", left, 10):
            page.problems.append("history after back on home: %s" % (entries(),))
    except cdp.CdpError as e:
        page.problems.append("the browser: %s" % e)
    finally:
        page.close()
    return page


def no_webgl2(chromium, site, streaming, app, pack, clip, out, size, scale):
    """A browser without WebGL 2: the parent reads, in French, what is missing and which browsers work;
    nothing of the application's is fetched or shown."""
    w, h = (int(v) for v in size.split("x"))
    page = Page(chromium, site, streaming, out, clip, w, h, scale, extra_flags=["--disable-webgl2"])
    try:
        shown = page.wait_for("the page for a browser without WebGL 2", lambda: page.browser.evaluate(
            "(function(){var e=document.getElementById('no-webgl');"
            "return !!e && !e.hidden && getComputedStyle(e).display != 'none';})()"), 30)
        if shown:
            page.browser.pump(1.5)
            text = page.browser.evaluate("document.getElementById('no-webgl').innerText")
            for words in ("WebGL", "Firefox", "Safari", "Chrome"):
                if words not in text:
                    page.problems.append("the page for a browser without WebGL 2 does not name %s" % words)
            # Inside the viewport: nothing cut.
            box = page.browser.evaluate("(function(){var r=document.querySelector('#no-webgl .card')"
                                        ".getBoundingClientRect();return [r.left,r.top,r.right,r.bottom];})()")
            if box[0] < 0 or box[1] < 0 or box[2] > w + 0.5 or box[3] > h + 0.5:
                page.problems.append("the page's text runs off a %dx%d screen: %s" % (w, h, box))
            fetched = page.browser.evaluate("performance.getEntriesByType('resource').map(function(e){"
                                            "return e.name;}).filter(function(n){return /\\.wasm/.test(n);})")
            if fetched:
                page.problems.append("the application's code was fetched anyway: %s" % fetched)
            page.shot("no-webgl2.png")
    except cdp.CdpError as e:
        page.problems.append("the browser: %s" % e)
    finally:
        page.close()
    return page


# Each journey: (what it does, the sizes it runs at by default).
JOURNEYS = {"story-by-touch": (journey("allowed"), SIZES),
            # The camera refused: the practice wall by touch, at the smallest and the squarest screen.
            "camera-refused": (journey("refused"), ["540x960", "768x1024"]),
            # Turned a quarter: a phone and a tablet.
            "turned": (turned, ["540x960", "768x1024"]),
            # Opened lying down, turned upright on a page: a phone.
            "turned-mid-page": (turned_mid_page, ["540x960"]),
            # The browser's back button: the phone size.
            "back-button": (back_button, ["540x960"]),
            "no-webgl2": (no_webgl2, SIZES)}


def run(chromium, site, streaming, app, pack, clip, out, sizes=None, scale=SCALE, names=None):
    """Every journey at its sizes (or these); returns the number that failed."""
    failures = 0
    for name in names or sorted(JOURNEYS):
        journey_run, default_sizes = JOURNEYS[name]
        for size in sizes or default_sizes:
            case_out = os.path.join(out, "touch", name, "%s@%g" % (size, scale))
            shutil.rmtree(case_out, ignore_errors=True)
            started = time.time()
            page = journey_run(chromium, site, streaming, app, pack, clip, case_out, size, scale)
            print("%s touch %s at %s, pixel ratio %g: %.0f s, first frame %s ms%s" % (
                "FAIL" if page.problems else "ok  ", name, size, scale, time.time() - started,
                "%.0f" % page.first_frame_ms if getattr(page, "first_frame_ms", None) is not None else "-",
                "" if page.problems else " (pictures: %s)" % case_out))
            for p in page.problems:
                print("    " + p)
            failures += bool(page.problems)
    return failures


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--web", default=os.path.join(ROOT, "build-web"), help="the web build (scripts/web/build.sh)")
    ap.add_argument("--site", help="the page's folder (default WEB/site)")
    ap.add_argument("--desktop", default=os.path.join(ROOT, "build"), help="the desktop build")
    ap.add_argument("--out", help="results (default WEB/journeys)")
    ap.add_argument("--size", action="append", help="a size in CSS pixels (default: each journey's own)")
    ap.add_argument("--scale", type=float, default=SCALE, help="the device pixel ratio")
    ap.add_argument("journeys", nargs="*", help="of: %s (default: all)" % " ".join(sorted(JOURNEYS)))
    a = ap.parse_args()
    out = a.out or os.path.join(a.web, "journeys")
    tool = os.path.join(a.desktop, "storywall-tool")
    app = os.path.join(a.desktop, "src", "app", "storywall")
    pack = os.path.join(a.desktop, "streaming")
    os.makedirs(out, exist_ok=True)
    clip = os.path.join(out, "camera-%d.y4m" % CHARACTER)
    if not os.path.exists(clip):
        subprocess.run([tool, "camera-clip", "--pictures", pack, "--target", str(CHARACTER), "--distance", "1.2",
                        "--frames", "60", "--out", clip], check=True)
    failures = run(cdp.find_chromium(), a.site or os.path.join(a.web, "site"), os.path.join(a.web, "streaming"),
                   app, pack, clip, out, a.size, a.scale, a.journeys or None)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
