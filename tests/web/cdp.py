"""A small DevTools (CDP) client for Chromium over --remote-debugging-pipe: no websocket, no package.

Chromium reads commands from its file descriptor 3 and writes answers and events to 4, one JSON message each,
ended by a NUL byte. A Browser starts Chromium on an empty tab, attaches to it (a flat session) and sends the
page's commands there: the browser's own input (Input.dispatchTouchEvent), its screenshots
(Page.captureScreenshot), its emulation of a device (size, pixel ratio, touch, orientation).
"""
import base64
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    sys.exit("web journeys: no chromium (bash scripts/install-deps.sh web)")


class CdpError(RuntimeError):
    pass


class Browser:
    """Chromium driven through DevTools; flags are Chromium's own command-line switches."""

    def __init__(self, chromium, flags=(), log=None, profile=None):
        self.profile = profile or tempfile.mkdtemp(prefix="storywall-chromium-")
        self.own_profile = profile is None
        # Our ends: we write commands to `to_browser`, read from `from_browser`.
        browser_in, self.to_browser = os.pipe()
        self.from_browser, browser_out = os.pipe()
        args = [chromium, "--headless=new", "--remote-debugging-pipe", "--no-first-run", "--no-default-browser-check",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + self.profile] + list(flags) + ["about:blank"]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.insert(1, "--no-sandbox")

        def pipes():
            # In the child: its ends become 3 and 4 (copied first, so that neither overwrites the other).
            a, b = os.dup(browser_in), os.dup(browser_out)
            os.dup2(a, 3)
            os.dup2(b, 4)
            os.set_inheritable(3, True)
            os.set_inheritable(4, True)

        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=open(log, "a") if log else subprocess.DEVNULL,
                                        pass_fds=(3, 4), preexec_fn=pipes)
        os.close(browser_in)
        os.close(browser_out)
        self.next_id = 0
        self.buffer = b""
        self.events = []
        self.session = None
        targets = self.call("Target.getTargets", session=False)["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", {"targetId": page["targetId"], "flatten": True},
                                 session=False)["sessionId"]
        self.call("Page.enable")
        self.call("Runtime.enable")

    def _read(self, timeout):
        ready, _, _ = select.select([self.from_browser], [], [], timeout)
        if not ready:
            return None
        chunk = os.read(self.from_browser, 1 << 20)
        if not chunk:
            raise CdpError("the browser closed its pipe")
        self.buffer += chunk
        return True

    def _messages(self):
        while b"\0" in self.buffer:
            raw, self.buffer = self.buffer.split(b"\0", 1)
            yield json.loads(raw.decode("utf-8"))

    def call(self, method, params=None, session=True, timeout=60):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        data = json.dumps(message).encode("utf-8") + b"\0"
        while data:
            data = data[os.write(self.to_browser, data):]
        deadline = time.time() + timeout
        while True:
            for m in self._messages():
                if m.get("id") == self.next_id:
                    if "error" in m:
                        raise CdpError("%s: %s" % (method, m["error"].get("message")))
                    return m.get("result", {})
                if "method" in m:
                    self.events.append(m)
            left = deadline - time.time()
            if left <= 0:
                raise CdpError("%s: no answer in %.0f s" % (method, timeout))
            self._read(left)

    def pump(self, seconds):
        """Reads events for this long (the page runs meanwhile)."""
        deadline = time.time() + seconds
        while True:
            for m in self._messages():
                if "method" in m:
                    self.events.append(m)
            left = deadline - time.time()
            if left <= 0:
                return
            self._read(left)

    def evaluate(self, expression):
        """The value of a page expression (JSON-able), read without touching the application."""
        r = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in r:
            raise CdpError("evaluate %s: %s" % (expression, r["exceptionDetails"].get("text")))
        return r.get("result", {}).get("value")

    def emulate(self, width, height, scale, mobile=True, landscape=None):
        """A device of this size in CSS pixels and this pixel ratio, with a touch screen."""
        params = {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": mobile}
        if landscape is not None:
            params["screenOrientation"] = {"type": "landscapePrimary" if landscape else "portraitPrimary",
                                           "angle": 90 if landscape else 0}
        self.call("Emulation.setDeviceMetricsOverride", params)
        self.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def navigate(self, url):
        self.call("Page.navigate", {"url": url})

    def history(self):
        """The tab's history as the browser keeps it: (index of the current entry, [(id, url), ...])."""
        h = self.call("Page.getNavigationHistory")
        return h["currentIndex"], [(e["id"], e["url"]) for e in h["entries"]]

    def back(self):
        """The browser's own back: to the entry before the current one (as its back button goes); False when
        there is none."""
        index, entries = self.history()
        if index <= 0:
            return False
        self.call("Page.navigateToHistoryEntry", {"entryId": entries[index - 1][0]})
        return True

    def tap(self, x, y, hold=0.08):
        """A finger down and up at (x, y) CSS pixels, through the browser's own touch input."""
        point = [{"x": x, "y": y, "radiusX": 6, "radiusY": 6, "force": 1, "id": 1}]
        self.call("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point})
        self.pump(hold)
        self.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def drag(self, x0, y0, x1, y1, seconds=0.4, steps=12):
        """A finger pressed at (x0, y0), moved to (x1, y1) over `seconds`, lifted."""
        self.call("Input.dispatchTouchEvent",
                  {"type": "touchStart", "touchPoints": [{"x": x0, "y": y0, "id": 1}]})
        for k in range(1, steps + 1):
            self.pump(seconds / steps)
            f = k / steps
            self.call("Input.dispatchTouchEvent", {"type": "touchMove", "touchPoints": [
                {"x": x0 + (x1 - x0) * f, "y": y0 + (y1 - y0) * f, "id": 1}]})
        self.pump(0.05)
        self.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def element_at(self, x, y):
        """What the page holds at (x, y): the element a finger there would touch."""
        return self.evaluate("(function(){var e=document.elementFromPoint(%f,%f);"
                             "return e?(e.id?e.tagName.toLowerCase()+'#'+e.id:e.tagName.toLowerCase()):null;})()"
                             % (x, y))

    def screenshot(self, path):
        """The picture the browser shows (the whole viewport, at its pixel ratio)."""
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
        return path

    def close(self):
        try:
            if self.process.poll() is None:
                try:
                    self.call("Browser.close", session=False, timeout=5)
                except (CdpError, OSError):
                    pass
                try:
                    self.process.wait(5)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
        finally:
            for fd in (self.to_browser, self.from_browser):
                try:
                    os.close(fd)
                except OSError:
                    pass
            if self.own_profile:
                shutil.rmtree(self.profile, ignore_errors=True)
