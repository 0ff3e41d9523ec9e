#!/usr/bin/env python3
"""A tiny static server for the web build, on this machine only.

Serves the page (SITE/storywall.html at /), its scripts and the content folder, with the headers a page
needs to share memory with its worker threads (cross-origin isolation). With --journeys DIR it also serves
journey scripts under /journeys/; with --report DIR it accepts the one report a test page posts to /report
(status, log, screenshots) and writes it into DIR.
"""
import argparse
import base64
import http.server
import json
import os
import re
import sys
import threading
import urllib.parse

TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
         ".json": "application/json", ".png": "image/png", ".jpg": "image/jpeg", ".mp3": "audio/mpeg",
         ".ttf": "font/ttf", ".otf": "font/otf", ".txt": "text/plain; charset=utf-8"}
SAFE_NAME = re.compile(r"^[A-Za-z0-9_.-]{1,100}$")
MAX_REPORT = 64 << 20


def make_handler(roots, report_dir, done):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        # Headers and body go out in separate writes: without this each response on a kept-alive connection
        # waits for the browser's delayed acknowledgement (some 40 ms a file).
        disable_nagle_algorithm = True

        def log_message(self, fmt, *args):
            pass

        def headers_common(self, status, length, ctype):
            self.send_response(status)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(length))
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
            self.send_header("Cross-Origin-Resource-Policy", "same-origin")
            self.send_header("Cache-Control", "no-cache")
            self.end_headers()

        def fail(self, status):
            body = ("%d\n" % status).encode()
            self.headers_common(status, len(body), "text/plain")
            self.wfile.write(body)

        def resolve(self):
            path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
            if path == "/":
                path = "/storywall.html"
            for prefix, folder in roots:
                if path.startswith(prefix):
                    rel = path[len(prefix):]
                    full = os.path.realpath(os.path.join(folder, rel))
                    base = os.path.realpath(folder)
                    # Nothing outside the served folders, whatever the address says.
                    if full != base and not full.startswith(base + os.sep):
                        return None
                    return full if os.path.isfile(full) else None
            return None

        def do_GET(self):
            full = self.resolve()
            if not full:
                return self.fail(404)
            size = os.path.getsize(full)
            self.headers_common(200, size, TYPES.get(os.path.splitext(full)[1].lower(), "application/octet-stream"))
            with open(full, "rb") as f:
                while True:
                    chunk = f.read(1 << 20)
                    if not chunk:
                        break
                    self.wfile.write(chunk)

        def do_POST(self):
            if urllib.parse.urlsplit(self.path).path != "/report" or not report_dir:
                return self.fail(404)
            length = int(self.headers.get("Content-Length") or 0)
            if length <= 0 or length > MAX_REPORT:
                return self.fail(413)
            try:
                report = json.loads(self.rfile.read(length))
                files = report.pop("files", {}) or {}
                os.makedirs(report_dir, exist_ok=True)
                for name, data in files.items():
                    if SAFE_NAME.match(name) and name != "report.json":
                        with open(os.path.join(report_dir, name), "wb") as f:
                            f.write(base64.b64decode(data))
                with open(os.path.join(report_dir, "report.json"), "w", encoding="utf-8") as f:
                    json.dump(report, f, indent=1)
            except (ValueError, TypeError, OSError) as e:
                sys.stderr.write("serve: bad report: %s\n" % e)
                return self.fail(400)
            self.fail(200)
            done.set()

    return Handler


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A page that goes away (a reload, a closed tab) drops its connections: nothing to report.
        if isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            return
        super().handle_error(request, client_address)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--site", required=True, help="folder with storywall.html, .js, .wasm")
    ap.add_argument("--streaming", required=True, help="the web content folder (scripts/web/pack.py)")
    ap.add_argument("--journeys", help="folder of journey scripts served under /journeys/")
    ap.add_argument("--report", help="folder for the report a test page posts")
    ap.add_argument("--port", type=int, default=8080, help="0 picks a free port")
    ap.add_argument("--port-file", help="writes the port chosen here")
    ap.add_argument("--once", action="store_true", help="stop after the first report")
    a = ap.parse_args()
    roots = [("/streaming/", a.streaming)]
    if a.journeys:
        roots.append(("/journeys/", a.journeys))
    roots.append(("/", a.site))
    done = threading.Event()
    server = Server(("127.0.0.1", a.port), make_handler(roots, a.report, done))
    port = server.server_address[1]
    if a.port_file:
        with open(a.port_file, "w") as f:
            f.write(str(port))
    print("storywall: serving the web build on http://localhost:%d/" % port, flush=True)
    if a.once:
        threading.Thread(target=server.serve_forever, daemon=True).start()
        done.wait()
        server.shutdown()
    else:
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
