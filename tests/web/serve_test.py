#!/usr/bin/python3
"""The web build's servers on a small folder: scripts/web/serve.py and nginx (scripts/web/nginx.py, when Debian's
nginx is installed) pass the same header check (header_check.py); serve.py closes stalled connections and stays
up for others meanwhile."""
import gzip
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "scripts", "web"))
import header_check  # noqa: E402
import nginx  # noqa: E402

HASHED_NAME = "textures/a picture.0123456789abcdef.png"


def make_site(folder):
    """A page, a compressible wasm with both precompressed copies, and a content folder with one hashed file."""
    site, streaming = os.path.join(folder, "site"), os.path.join(folder, "streaming")
    os.makedirs(site)
    os.makedirs(os.path.join(streaming, "textures"))
    with open(os.path.join(site, "storywall.html"), "w") as f:
        f.write("<!doctype html><title>storywall</title>" + "<p>page</p>" * 200)
    wasm = b"\0asm\1\0\0\0" + bytes(range(256)) * 400
    with open(os.path.join(site, "storywall.wasm"), "wb") as f:
        f.write(wasm)
    with open(os.path.join(site, "storywall.wasm.gz"), "wb") as f:
        f.write(gzip.compress(wasm))
    subprocess.run(["brotli", "-f", "-q", "5", "-o", os.path.join(site, "storywall.wasm.br"),
                    os.path.join(site, "storywall.wasm")], check=True)
    with open(os.path.join(streaming, HASHED_NAME), "wb") as f:
        f.write(b"\x89PNG fixture")
    with open(os.path.join(streaming, "manifest.json"), "w") as f:
        f.write('{"files": [["textures/a picture.png", 12, "%s"]]}' % HASHED_NAME)
    return site, streaming


def wait_port(port, process):
    for _ in range(200):
        if process.poll() is not None:
            raise RuntimeError("the server ended at start")
        try:
            with socket.create_connection(("127.0.0.1", port), 0.2):
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("no server on port %d" % port)


@unittest.skipUnless(shutil.which("brotli"), "no brotli (bash scripts/install-deps.sh web)")
class Servers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="web-serve-", dir=os.environ.get("STORYWALL_TEST_TMP"))
        cls.site, cls.streaming = make_site(cls.folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def serve_py(self, *extra):
        port = nginx.free_port()
        p = subprocess.Popen([sys.executable, os.path.join(ROOT, "scripts", "web", "serve.py"), "--site", self.site,
                              "--streaming", self.streaming, "--port", str(port)] + list(extra),
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.addCleanup(lambda: (p.kill(), p.wait()))
        wait_port(port, p)
        return p, port

    def test_serve_py_sends_the_headers(self):
        p, port = self.serve_py()
        self.assertEqual(header_check.check("http://127.0.0.1:%d" % port, self.site, self.streaming), [])
        p.kill()
        _, err = p.communicate()
        # A bad address is a 400, never a traceback.
        self.assertNotIn(b"Traceback", err)

    @unittest.skipUnless(nginx.available(), "no nginx with the brotli module (bash scripts/install-deps.sh web)")
    def test_nginx_sends_the_same_headers(self):
        process, port, temp = nginx.start(self.site, self.streaming)
        self.addCleanup(nginx.stop, process, temp)
        self.assertEqual(header_check.check("http://127.0.0.1:%d" % port, self.site, self.streaming), [])

    def test_stalled_connections_are_closed_and_others_served_meanwhile(self):
        _, port = self.serve_py("--timeout", "1")
        stalled = [socket.create_connection(("127.0.0.1", port), 5) for _ in range(100)]
        self.addCleanup(lambda: [s.close() for s in stalled])
        # Half a request line from some: they wait for more, as a slow or gone client would.
        for s in stalled[::2]:
            s.sendall(b"GET / HT")
        started = time.time()
        status, _, _ = header_check.request("http://127.0.0.1:%d" % port, "GET", "/")
        self.assertEqual(status, 200)
        self.assertLess(time.time() - started, 1.0)
        # Every stalled connection is closed by the server after its idle second.
        for s in stalled:
            s.settimeout(5)
            try:
                data = s.recv(4096)
            except ConnectionResetError:
                data = b""
            self.assertTrue(data == b"" or data.startswith(b"HTTP/1.1 408") or data.startswith(b"HTTP/1.1 400"), data)


if __name__ == "__main__":
    unittest.main()
