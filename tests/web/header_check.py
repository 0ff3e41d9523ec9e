"""The headers a server of the web build must send, checked over HTTP against a running server.

check(base, site, streaming) returns a list of problems (empty when the server does it all): cross-origin
isolation on every answer, the precompressed copy the request accepts (brotli, gzip, none) with the same bytes
once decoded, ETag and Last-Modified with 304 on revalidation, HEAD, a year's immutable lifetime for a content
file named by its hash and revalidation for the rest, 400 for an address holding a NUL, 404 for a missing file.
Run by tests/web/serve_test.py (scripts/web/serve.py and nginx on a small folder) and by the browser journeys
(both servers on the real build).
"""
import gzip
import http.client
import json
import os
import re
import urllib.parse

HASHED = re.compile(r"\.[0-9a-f]{16}\.[A-Za-z0-9]+$")
ISOLATION = {"cross-origin-opener-policy": "same-origin", "cross-origin-embedder-policy": "require-corp"}


def request(base, method, path, headers=None):
    u = urllib.parse.urlsplit(base)
    conn = http.client.HTTPConnection(u.hostname, u.port, timeout=10)
    try:
        # skip_accept_encoding: the check says what it accepts, or nothing.
        conn.putrequest(method, path, skip_accept_encoding=True)
        for k, v in (headers or {}).items():
            conn.putheader(k, v)
        conn.endheaders()
        r = conn.getresponse()
        body = r.read()
        return r.status, {k.lower(): v for k, v in r.getheaders()}, body
    finally:
        conn.close()


def decode(coding, body):
    if coding == "gzip":
        return gzip.decompress(body)
    if coding == "br":
        import subprocess
        return subprocess.run(["brotli", "-d", "-c"], input=body, capture_output=True, check=True).stdout
    return body


def hashed_content_file(streaming):
    with open(os.path.join(streaming, "manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    for entry in manifest["files"]:
        if len(entry) > 2 and HASHED.search(entry[2]):
            return entry[2]
    return None


def check(base, site, streaming):
    problems = []

    def expect(what, ok):
        if not ok:
            problems.append(what)

    def isolated(path, headers):
        for k, v in ISOLATION.items():
            expect("%s: %s is %r, not %r" % (path, k, headers.get(k), v), headers.get(k) == v)

    # The page.
    status, h, body = request(base, "GET", "/")
    expect("/: status %d" % status, status == 200)
    isolated("/", h)
    expect("/: Content-Type %r" % h.get("content-type"), (h.get("content-type") or "").startswith("text/html"))
    expect("/: Cache-Control %r, not no-cache" % h.get("cache-control"), "no-cache" in (h.get("cache-control") or ""))
    expect("/: no ETag", bool(h.get("etag")))
    expect("/: no Last-Modified", bool(h.get("last-modified")))
    with open(os.path.join(site, "storywall.html"), "rb") as f:
        page = f.read()
    expect("/: not the page's bytes", body == page or decode(h.get("content-encoding"), body) == page)

    # Revalidation: the same ETag or date gets 304, still isolated.
    status, h304, _ = request(base, "GET", "/", {"If-None-Match": h.get("etag", '"none"')})
    expect("/ with its ETag: status %d, not 304" % status, status == 304)
    isolated("/ (304)", h304)
    status, _, _ = request(base, "GET", "/", {"If-Modified-Since": h.get("last-modified", "")})
    expect("/ with its Last-Modified: status %d, not 304" % status, status == 304)
    status, _, _ = request(base, "GET", "/", {"If-None-Match": '"something-else"'})
    expect("/ with another ETag: status %d, not 200" % status, status == 200)

    # HEAD: the headers of GET, no body.
    status, hh, body = request(base, "HEAD", "/")
    expect("HEAD /: status %d" % status, status == 200)
    expect("HEAD /: a body of %d bytes" % len(body), body == b"")
    expect("HEAD /: Content-Length %r, GET's is %r" % (hh.get("content-length"), h.get("content-length")),
           hh.get("content-length") == h.get("content-length"))

    # The wasm in each coding the request accepts, the same bytes once decoded.
    with open(os.path.join(site, "storywall.wasm"), "rb") as f:
        wasm = f.read()
    for accept, want in (("br, gzip, deflate", "br"), ("gzip, deflate", "gzip"), (None, None),
                         ("br;q=0, gzip", "gzip")):
        status, h, body = request(base, "GET", "/storywall.wasm", {"Accept-Encoding": accept} if accept else {})
        what = "/storywall.wasm accepting %s" % (accept or "nothing")
        expect("%s: status %d" % (what, status), status == 200)
        expect("%s: Content-Encoding %r, not %r" % (what, h.get("content-encoding"), want),
               h.get("content-encoding") == want)
        expect("%s: Content-Type %r" % (what, h.get("content-type")), h.get("content-type") == "application/wasm")
        expect("%s: no Vary: Accept-Encoding" % what, "accept-encoding" in (h.get("vary") or "").lower())
        isolated(what, h)
        try:
            same = decode(h.get("content-encoding"), body) == wasm
        except Exception:  # a body that does not decode
            same = False
        expect("%s: not the wasm's bytes once decoded" % what, same)

    # Content: the index revalidated, a file named by its hash kept for a year.
    status, h, _ = request(base, "GET", "/streaming/manifest.json")
    expect("/streaming/manifest.json: status %d" % status, status == 200)
    expect("/streaming/manifest.json: Cache-Control %r" % h.get("cache-control"),
           "no-cache" in (h.get("cache-control") or ""))
    isolated("/streaming/manifest.json", h)
    hashed = hashed_content_file(streaming)
    expect("the content index names no file by its hash", hashed is not None)
    if hashed:
        path = "/streaming/" + urllib.parse.quote(hashed)
        status, h, body = request(base, "GET", path)
        cache = h.get("cache-control") or ""
        expect("%s: status %d" % (path, status), status == 200)
        expect("%s: Cache-Control %r, not a year's immutable" % (path, cache),
               "immutable" in cache and "max-age=31536000" in cache)
        isolated(path, h)

    # Bad addresses.
    for path, allowed in (("/%00", (400,)), ("/storywall.html%00.png", (400,)), ("/no-such-file.js", (404,)),
                          ("/streaming/..%2f..%2fstorywall.html", (400, 404)), ("/%2e%2e/%2e%2e/etc/passwd", (400, 404))):
        status, h, _ = request(base, "GET", path)
        expect("%s: status %d, not %s" % (path, status, " or ".join(map(str, allowed))), status in allowed)
    return problems
