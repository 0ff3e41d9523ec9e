#!/usr/bin/python3
"""The system's own Debian archive entries of one release, as deb822 stanzas of the non-free component, for
install-voice.sh. Only entries whose URIs are Debian's own archive (deb.debian.org, security.debian.org,
ftp.debian.org and its country mirrors) and whose key is Debian's archive keyring (or none: the trusted keys)
are copied, each with its options; every other entry is passed over. Says on stderr which it copied and
which it passed over, and why.

usage: debian_sources.py CODENAME [SOURCES_FILE...]
"""
import re
import sys

# Debian's own archive, over http or https, the main archive or the security one.
DEBIAN_URI = re.compile(r"^https?://(deb|security|ftp|ftp\.[a-z]{2}|httpredir)\.debian\.org/debian(-security)?/?$")
# The keyrings the debian-archive-keyring package installs.
DEBIAN_KEYS = {
    "/usr/share/keyrings/debian-archive-keyring.gpg",
    "/usr/share/keyrings/debian-archive-keyring.pgp",
}
# One-line options and the deb822 fields they are.
OPTION_FIELDS = {
    "arch": "Architectures", "lang": "Languages", "target": "Targets", "pdiffs": "PDiffs",
    "by-hash": "By-Hash", "allow-insecure": "Allow-Insecure", "allow-weak": "Allow-Weak",
    "allow-downgrade-to-insecure": "Allow-Downgrade-To-Insecure", "trusted": "Trusted",
    "signed-by": "Signed-By", "check-valid-until": "Check-Valid-Until", "valid-until-min": "Valid-Until-Min",
    "valid-until-max": "Valid-Until-Max", "check-date": "Check-Date", "date-max-future": "Date-Max-Future",
    "inrelease-path": "InRelease-Path", "snapshot": "Snapshot",
}
# deb822 fields not copied as options: the entry's own shape.
SHAPE_FIELDS = {"types", "uris", "suites", "components", "enabled"}


def say(text):
    print("install-voice: " + text, file=sys.stderr)


def of_release(suite, codename):
    return suite == codename or suite.startswith(codename + "-")


def judge(uri, suites, fields, codename):
    """Why the entry is passed over, or None when it is copied."""
    if not DEBIAN_URI.match(uri):
        return "not Debian's own archive"
    if not any(of_release(s, codename) for s in suites):
        return "not " + codename
    key = fields.get("Signed-By")
    if key is not None and key.strip() not in DEBIAN_KEYS:
        return "signed by another key than Debian's archive keyring"
    return None


def stanza(uri, suites, fields):
    lines = ["Types: deb", "URIs: " + uri, "Suites: " + " ".join(suites), "Components: non-free"]
    lines += [f"{name}: {value}" for name, value in fields.items()]
    return "\n".join(lines) + "\n"


def deb822_entries(text):
    """(types, uris, suites, enabled, options) of each stanza; a multi-line field (an inline key) keeps its
    lines."""
    for block in re.split(r"\n[ \t]*\n", text):
        fields, order, last = {}, [], None
        for line in block.split("\n"):
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            if line[0] in " \t" and last:
                fields[last] += "\n" + line
                continue
            name, _, value = line.partition(":")
            last = name.strip()
            fields[last] = value.strip()
            order.append(last)
        if not fields:
            continue
        lower = {k.lower(): v for k, v in fields.items()}
        options = {k: fields[k] for k in order if k.lower() not in SHAPE_FIELDS}
        yield (lower.get("types", "").split(), lower.get("uris", "").split(), lower.get("suites", "").split(),
               lower.get("enabled", "yes").lower(), options)


def one_line_entries(text):
    for line in text.split("\n"):
        words = line.split("#", 1)[0].split()
        if not words or words[0] != "deb":
            continue
        options, rest = {}, words[1:]
        if rest and rest[0].startswith("["):
            joined = " ".join(rest)
            inside, _, after = joined[1:].partition("]")
            rest = after.split()
            for option in inside.split():
                name, _, value = option.partition("=")
                field = OPTION_FIELDS.get(name)
                if field is None:
                    options = None
                    break
                options[field] = value.replace(",", " ")
        if len(rest) < 2:
            continue
        yield rest[0], rest[1], options, line.strip()


def main():
    codename, files = sys.argv[1], sys.argv[2:]
    out = []
    for path in files:
        try:
            text = open(path, encoding="utf-8", errors="replace").read()
        except OSError:
            continue
        if path.endswith(".sources"):
            for types, uris, suites, enabled, options in deb822_entries(text):
                if "deb" not in types or enabled == "no":
                    continue
                if "Signed-By" in options and "\n" in options["Signed-By"]:
                    say(f"passed over {' '.join(uris)} ({path}): an inline key is not Debian's archive keyring")
                    continue
                for uri in uris:
                    why = judge(uri, suites, options, codename)
                    if why:
                        say(f"passed over {uri} {' '.join(suites)} ({path}): {why}")
                        continue
                    ours = [s for s in suites if of_release(s, codename)]
                    say(f"copied {uri} {' '.join(ours)} ({path})")
                    out.append(stanza(uri, ours, options))
        else:
            for uri, suite, options, line in one_line_entries(text):
                if options is None:
                    say(f"passed over \"{line}\" ({path}): an option this script does not know")
                    continue
                why = judge(uri, [suite], options, codename)
                if why:
                    say(f"passed over {uri} {suite} ({path}): {why}")
                    continue
                say(f"copied {uri} {suite} ({path})")
                out.append(stanza(uri, [suite], options))
    sys.stdout.write("\n".join(out))


if __name__ == "__main__":
    main()
