#!/usr/bin/env python3
"""Prints deb-src stanzas that copy the URIs and suites of the system's own Debian entries.

Reads /etc/apt/sources.list.d/*.sources (deb822) and /etc/apt/sources.list (one-line form); the result goes to
a sources file of its own, so the system's files stay as they are and no mirror is named by the project.
"""
import glob
import sys


def deb822_stanzas(text):
    for block in text.split("\n\n"):
        fields = {}
        key = None
        for line in block.splitlines():
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            if line[0] in " \t" and key:
                fields[key] += " " + line.strip()
                continue
            key, _, value = line.partition(":")
            key = key.strip()
            fields[key] = value.strip()
        if fields:
            yield fields


def main():
    out = []
    seen = set()
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        if path.endswith("storywall-src.sources"):
            continue
        with open(path, encoding="utf-8") as f:
            for st in deb822_stanzas(f.read()):
                if "deb" not in st.get("Types", "").split() or st.get("Enabled", "yes").lower() == "no":
                    continue
                entry = (st.get("URIs", ""), st.get("Suites", ""), st.get("Components", ""))
                if entry in seen or "debian" not in entry[0]:
                    continue
                seen.add(entry)
                lines = ["Types: deb-src", "URIs: " + entry[0], "Suites: " + entry[1], "Components: " + entry[2]]
                if "Signed-By" in st:
                    lines.append("Signed-By: " + st["Signed-By"])
                out.append("\n".join(lines))
    try:
        with open("/etc/apt/sources.list", encoding="utf-8") as f:
            for line in f:
                words = line.split("#", 1)[0].split()
                if len(words) >= 3 and words[0] == "deb":
                    opts = []
                    if words[1].startswith("["):
                        while words and not words[1].endswith("]"):
                            opts.append(words.pop(1))
                        opts.append(words.pop(1))
                    uri, suite, comps = words[1], words[2], " ".join(words[3:])
                    if "debian" not in uri or (uri, suite, comps) in seen:
                        continue
                    seen.add((uri, suite, comps))
                    out.append("Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s" % (uri, suite, comps))
    except FileNotFoundError:
        pass
    if not out:
        sys.exit("deb_src: no Debian entry found in the system's apt sources")
    print("\n\n".join(out))


if __name__ == "__main__":
    main()
