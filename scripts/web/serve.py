#!/usr/bin/env python3
"""A small static server for the web build, on this machine only.

Serves the page (SITE/storywall.html at /), its scripts and the content folder, with the headers a page
needs to share memory with its worker threads (cross-origin isolation), the precompressed copy of a file
(NAME.br, NAME.gz, made by scripts/web/site.py) when the browser accepts it, an ETag and Last-Modified
(a request that names them gets 304), a year's lifetime for files whose name carries their hash
(NAME.0123456789abcdef.EXT: their content never changes) and no-cache (revalidate) for the others. GET and
HEAD; an address that is not a clean path gets 400, a connection idle for --timeout seconds is closed.
With --journeys DIR it also serves journey scripts under /journeys/; with --report DIR it accepts the one
report a test page posts to /report (status, log, screenshots) and writes it into DIR.
"""
import argparse
import base64
import email.utils
import http.server
import json
import os
import re
import sys
import threading
import urllib.parse

TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
         ".json": "application/json", ".png": "image/png", ".jpg": "image/jpeg", ".mp3": "audio/mpeg",
         ".ttf": "font/ttf", ".otf": "font/otf", ".txt": "text/plain; charset=utf-8",
         ".webmanifest": "application/manifest+json", ".journey": "text/plain; charset=utf-8"}
SAFE_NAME = re.compile(r"^[A-Za-z0-9_.-]{1,100}$")
MAX_REPORT = 64 << 20
# A content file named by its hash (scripts/web/pack.py): the same address always holds the same bytes.
HASHED = re.compile(r"\.[0-9a-f]{16}\.[A-Za-z0-9]+$")
IMMUTABLE = "public, max-age=31536000, immutable"
# The precompressed copies, in the order they are preferred.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


class BadPath(ValueError):
    pass


def clean_path(target):
    """The decoded path of a request target; BadPath when it is not one a browser sends for a file."""
    path = urllib.parse.urlsplit(target).path
    if not path.startswith("/"):
        raise BadPath(target)
    try:
        path = urllib.parse.unquote(path, errors="strict")
    except UnicodeDecodeError:
        raise BadPath(target)
    if "\x00" in path or "\\" in path or any(part in ("..", ".") for part in path.split("/")):
        raise BadPath(target)
    return path


def accepted(header):
    """The content codings an Accept-Encoding header allows (q=0 refuses one)."""
    out = set()
    for item in (header or "").split(","):
        name, _, params = item.strip().partition(";")
        q = 1.0
        for p in params.split(";"):
            k, _, v = p.strip().partition("=")
            if k == "q":
                try:
                    q = float(v)
                except ValueError:
                    q = 0.0
        if name and q > 0:
            out.add(name.strip().lower())
    return out


def make_handler(roots, report_dir, done, connection_timeout=20.0, offline=False):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        # Headers and body go out in separate writes: without this each response on a kept-alive connection
        # waits for the browser's delayed acknowledgement (some 40 ms a file).
        disable_nagle_algorithm = True

        timeout = connection_timeout

        def log_message(self, fmt, *args):
            pass

        def headers_common(self, status, length, ctype, extra=()):
            self.send_response(status)
            if ctype:
                self.send_header("Content-Type", ctype)
            if length is not None:
                self.send_header("Content-Length", str(length))
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
            self.send_header("Cross-Origin-Resource-Policy", "same-origin")
            self.send_header("X-Content-Type-Options", "nosniff")
            for k, v in extra:
                self.send_header(k, v)
            if not any(k == "Cache-Control" for k, _ in extra):
                self.send_header("Cache-Control", "no-cache")
            self.end_headers()

        def fail(self, status, head=False):
            body = ("%d\n" % status).encode()
            self.headers_common(status, len(body), "text/plain")
            if not head:
                self.wfile.write(body)

        def resolve(self):
            path = clean_path(self.path)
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

        def do_HEAD(self):
            self.do_GET(head=True)

        def do_GET(self, head=False):
            if offline and not urllib.parse.urlsplit(self.path).path.startswith("/journeys/"):
                # As with no network: the connection drops unanswered.
                self.close_connection = True
                return
            try:
                full = self.resolve()
            except (BadPath, ValueError):
                self.close_connection = True
                return self.fail(400, head)
            if not full:
                return self.fail(404, head)
            ctype = TYPES.get(os.path.splitext(full)[1].lower(), "application/octet-stream")
            send, coding = full, None
            ok = accepted(self.headers.get("Accept-Encoding"))
            for name, suffix in ENCODINGS:
                if name in ok and os.path.isfile(full + suffix) and \
                        int(os.path.getmtime(full + suffix)) >= int(os.path.getmtime(full)):
                    send, coding = full + suffix, name
                    break
            st = os.stat(send)
            etag = '"%x-%x%s"' % (st.st_size, st.st_mtime_ns, "-" + coding if coding else "")
            modified = email.utils.formatdate(int(st.st_mtime), usegmt=True)
            extra = [("ETag", etag), ("Last-Modified", modified), ("Vary", "Accept-Encoding")]
            if coding:
                extra.append(("Content-Encoding", coding))
            if HASHED.search(full):
                extra.append(("Cache-Control", IMMUTABLE))
            match = self.headers.get("If-None-Match")
            since = self.headers.get("If-Modified-Since")
            fresh = False
            if match is not None:
                fresh = etag in [m.strip() for m in match.split(",")] or match.strip() == "*"
            elif since:
                try:
                    fresh = int(st.st_mtime) <= email.utils.parsedate_to_datetime(since).timestamp()
                except (TypeError, ValueError):
                    fresh = False
            if fresh:
                return self.headers_common(304, None, None, extra)
            self.headers_common(200, st.st_size, ctype, extra)
            if head:
                return
            with open(send, "rb") as f:
                while True:
                    chunk = f.read(1 << 20)
                    if not chunk:
                        break
                    self.wfile.write(chunk)

        def do_POST(self):
            if urllib.parse.urlsplit(self.path).path != "/report" or not report_dir:
                return self.fail(404)
            try:
                length = int(self.headers.get("Content-Length") or 0)
            except ValueError:
                return self.fail(400)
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
    daemon_threads = True
    # Connections served at once; one more is answered 503 and closed at once rather than given a thread.
    max_connections = 256
    request_queue_size = 128

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.slots = threading.BoundedSemaphore(self.max_connections)

    def process_request(self, request, client_address):
        if not self.slots.acquire(blocking=False):
            try:
                request.sendall(b"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            except OSError:
                pass
            self.shutdown_request(request)
            return
        super().process_request(request, client_address)

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.slots.release()

    def handle_error(self, request, client_address):
        # A page that goes away (a reload, a closed tab) drops its connections, an idle one times out: nothing to
        # report.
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
    ap.add_argument("--offline", action="store_true",
                    help="tests: answer only /journeys/ and /report, drop every other request unanswered")
    ap.add_argument("--timeout", type=float, default=20.0, help="seconds a connection may stay idle")
    a = ap.parse_args()
    roots = [("/streaming/", a.streaming)]
    if a.journeys:
        roots.append(("/journeys/", a.journeys))
    roots.append(("/", a.site))
    done = threading.Event()
    server = Server(("127.0.0.1", a.port), make_handler(roots, a.report, done, a.timeout, a.offline))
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
