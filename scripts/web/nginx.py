#!/usr/bin/env python3
"""Serves the web build with Debian's nginx as a plain process on this machine (scripts/web/nginx.conf.in).

    nginx.py --site build-web/site --streaming build-web/streaming [--port 8080]

No system service, nothing written outside a temporary folder (the filled-in configuration, the pid, the error
log). As a module, start(site, streaming, port) returns (process, port, folder) for the browser tests.
"""
import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
NGINX = shutil.which("nginx") or "/usr/sbin/nginx"


def available():
    return os.path.exists(NGINX) and os.path.exists("/usr/lib/nginx/modules/ngx_http_brotli_static_module.so")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start(site, streaming, port=0, quiet=True):
    """Starts nginx on 127.0.0.1:PORT (0: a free one); returns (process, port, temporary folder) once it answers."""
    temp = tempfile.mkdtemp(prefix="storywall-nginx-")
    port = port or free_port()
    with open(os.path.join(HERE, "nginx.conf.in"), encoding="utf-8") as f:
        conf = f.read()
    for key, value in (("@SITE@", os.path.abspath(site)), ("@STREAMING@", os.path.abspath(streaming)),
                       ("@LISTEN@", "127.0.0.1:%d" % port), ("@TEMP@", temp)):
        conf = conf.replace(key, value)
    if os.geteuid() == 0:
        # Started by root, nginx would hand the requests to "nobody", who may not read a checkout under /root:
        # this process serves a local folder to this machine only, as the user who started it.
        import pwd
        conf = conf.replace("worker_processes 1;", "user %s;\nworker_processes 1;" % pwd.getpwuid(0).pw_name)
    path = os.path.join(temp, "nginx.conf")
    with open(path, "w", encoding="utf-8") as f:
        f.write(conf)
    # -e: the error log before the configuration is read (the default one is the system's).
    process = subprocess.Popen([NGINX, "-p", temp, "-c", path, "-e", os.path.join(temp, "error.log")],
                               stdout=subprocess.DEVNULL if quiet else None,
                               stderr=subprocess.DEVNULL if quiet else None)
    deadline = time.time() + 10
    while time.time() < deadline:
        if process.poll() is not None:
            with open(os.path.join(temp, "error.log"), errors="replace") as f:
                raise RuntimeError("nginx ended at start: " + f.read()[-2000:])
        try:
            with socket.create_connection(("127.0.0.1", port), 0.2):
                return process, port, temp
        except OSError:
            time.sleep(0.05)
    process.kill()
    raise RuntimeError("nginx did not answer on port %d" % port)


def stop(process, temp):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    shutil.rmtree(temp, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--site", required=True)
    ap.add_argument("--streaming", required=True)
    ap.add_argument("--port", type=int, default=8080)
    a = ap.parse_args()
    if not available():
        sys.exit("nginx.py: no nginx with the brotli module (bash scripts/install-deps.sh web)")
    process, port, temp = start(a.site, a.streaming, a.port, quiet=False)
    print("storywall: nginx serving the web build on http://localhost:%d/" % port, flush=True)
    try:
        process.wait()
    except KeyboardInterrupt:
        pass
    finally:
        stop(process, temp)


if __name__ == "__main__":
    main()
