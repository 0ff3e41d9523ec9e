"""The precompressed copies a server sends in place of a file (NAME.gz, NAME.br), made with Debian's gzip and
brotli at build time so that no server compresses on the fly. scripts/web/pack.py and site.py use them."""
import os
import shutil
import subprocess

# Files worth compressing (pictures and sounds are compressed already).
COMPRESSIBLE = (".html", ".js", ".wasm", ".json", ".webmanifest", ".ttf", ".otf", ".txt", ".svg")


def compressible(path):
    return path.lower().endswith(COMPRESSIBLE)


def tools():
    """The two programs, or the name of the missing one."""
    for name in ("gzip", "brotli"):
        if not shutil.which(name):
            raise SystemExit("compress: no %s (bash scripts/install-deps.sh web)" % name)


def precompress(path, brotli_quality=11):
    """PATH.gz and PATH.br beside PATH, remade when older than it; each with PATH's time, so that a server may
    check that a copy is current. A copy that would not be smaller is not kept."""
    made = []
    st = os.stat(path)
    for suffix, command in ((".gz", ["gzip", "-9", "-n", "-c", path]),
                            (".br", ["brotli", "-q", str(brotli_quality), "-c", path])):
        out = path + suffix
        if os.path.exists(out) and int(os.path.getmtime(out)) >= int(st.st_mtime):
            made.append(out)
            continue
        tmp = out + ".tmp"
        with open(tmp, "wb") as f:
            subprocess.run(command, stdout=f, check=True)
        if os.path.getsize(tmp) >= st.st_size:
            os.remove(tmp)
            if os.path.exists(out):
                os.remove(out)
            continue
        os.utime(tmp, ns=(st.st_atime_ns, st.st_mtime_ns))
        os.replace(tmp, out)
        made.append(out)
    return made
