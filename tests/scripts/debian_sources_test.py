#!/usr/bin/python3
"""install-voice.sh's choice of apt entries: only Debian's own archive, signed by Debian's keyring or by the
trusted keys, of this release, is copied for the non-free component, with its options; anything else is
passed over and said so.

usage: debian_sources_test.py REPO
"""
import os
import subprocess
import sys
import tempfile

REPO = sys.argv[1]
HELPER = os.path.join(REPO, "scripts", "voice", "debian_sources.py")
KEY = "/usr/share/keyrings/debian-archive-keyring.gpg"

# (file name, contents, URIs expected among the copies, URIs expected passed over)
CASES = [
    ("plain.list", "deb http://deb.debian.org/debian bookworm main\n", ["http://deb.debian.org/debian"], []),
    ("options.list", f"deb [arch=amd64,arm64 signed-by={KEY}] https://deb.debian.org/debian bookworm-updates main\n",
     ["https://deb.debian.org/debian"], []),
    ("other.list", "deb http://example.org/debian bookworm main\n", [], ["http://example.org/debian"]),
    ("trusted.list", "deb [trusted=yes] http://example.org/repo bookworm main\n", [], ["http://example.org/repo"]),
    ("lookalike.list", "deb [signed-by=/tmp/evil-debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main\n",
     [], ["http://deb.debian.org/debian"]),
    ("lookalike-host.list", "deb http://deb.debian.org.example.net/debian bookworm main\n", [],
     ["http://deb.debian.org.example.net/debian"]),
    ("older.list", "deb http://deb.debian.org/debian bullseye main\n", [], ["http://deb.debian.org/debian"]),
    ("source.list", "deb-src http://deb.debian.org/debian bookworm main\n", [], []),
    ("debian.sources", f"Types: deb\nURIs: http://deb.debian.org/debian-security\nSuites: bookworm-security\n"
     f"Components: main\nSigned-By: {KEY}\n", ["http://deb.debian.org/debian-security"], []),
    ("inline.sources", "Types: deb\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\n"
     "Signed-By:\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n mQINBGNotAKey\n -----END PGP PUBLIC KEY BLOCK-----\n",
     [], ["http://deb.debian.org/debian"]),
    ("off.sources", "Types: deb\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nEnabled: no\n",
     [], []),
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as d:
        for name, text, copied, passed in CASES:
            path = os.path.join(d, name)
            with open(path, "w") as f:
                f.write(text)
            r = subprocess.run([sys.executable, HELPER, "bookworm", path], capture_output=True, text=True)
            got = [line.split(": ", 1)[1] for line in r.stdout.splitlines() if line.startswith("URIs: ")]
            said_passed = [line for line in r.stderr.splitlines() if "passed over" in line]
            problems = []
            if r.returncode != 0:
                problems.append(f"status {r.returncode}: {r.stderr}")
            if got != copied:
                problems.append(f"copied {got}, expected {copied}")
            if len(said_passed) != len(passed) or any(p not in " ".join(said_passed) for p in passed):
                problems.append(f"said {said_passed}, expected passed over {passed}")
            if copied and "Components: non-free" not in r.stdout:
                problems.append("the copy is not of the non-free component")
            if name == "options.list" and ("Architectures: amd64 arm64" not in r.stdout or f"Signed-By: {KEY}" not in r.stdout):
                problems.append("the options were not kept:\n" + r.stdout)
            for p in problems:
                print(f"{name}: {p}")
            failures += bool(problems)
    print(f"debian sources: {len(CASES) - failures} of {len(CASES)} cases right")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
