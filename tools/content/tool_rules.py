"""What the pipeline asks of storywall-tool, which holds the application's own rules: the text engine's layout
of the stories, and each text's words and the French contractions and elisions it lacks. One call of the tool
answers a whole batch of texts.

The layout gives the laid-out characters of a rich text (a word's `pos` indexes exactly the characters the
reading page sees), the text's height (to spread the blobs) and each character's record (to centre the
bubbles). There is no stand-in: a build without the tool stops (check_tool) rather than make another pack.
"""
import hashlib
import json
import os
import subprocess


def check_tool(tool):
    """Stops the build, with one line, when `tool` is not an executable file."""
    if not tool:
        raise SystemExit("content: the pipeline needs storywall-tool (--tool PATH) for the text layout and the "
                         "word rules; build it first (cmake --build BUILD --target storywall-tool)")
    if not (os.path.isfile(tool) and os.access(tool, os.X_OK)):
        raise SystemExit(f"content: {tool} is not an executable storywall-tool (--tool PATH); build it first "
                         "(cmake --build BUILD --target storywall-tool)")


def _ask(tool, args, texts):
    """The tool's answer for `texts`, given on its standard input, as it printed it (JSON)."""
    r = subprocess.run([tool] + args, input=json.dumps(list(texts), ensure_ascii=False).encode(),
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode != 0:
        raise RuntimeError(f"storywall-tool {' '.join(args)} failed: {r.stderr.decode(errors='replace')[-800:]}")
    return r.stdout


class Laid:
    def __init__(self, info):
        self.info = info["characters"]  # the engine's record of each character (positions, line)
        self.chars = [c["char"] for c in self.info]  # the laid-out characters, in the engine's order
        bounds = info["bounds"]
        self.height = float(bounds["yMax"]) - float(bounds["yMin"])

    def index_of(self, offset, plain, label):
        """The engine's index of the character at `offset` of the plain text (the label's first letter)."""
        if self.chars[offset:offset + len(label)] == list(label):
            return offset
        # The engine's characters differ from the plain text (a tag it keeps, a character it drops): find the
        # same occurrence of the label by counting the earlier ones.
        nth = _occurrence(plain, label, offset)
        text = "".join(self.chars)
        at = -1
        for _ in range(nth + 1):
            at = text.find(label, at + 1)
            if at < 0:
                raise RuntimeError(f"label {label!r} not found in the laid-out text")
        return at


def _occurrence(text, label, offset):
    n, at = 0, text.find(label)
    while 0 <= at < offset:
        n += 1
        at = text.find(label, at + 1)
    return n


def layouts(tool, texts, font, size, width, assets):
    """([the text engine's layout (a Laid) of each rich text], a digest of them all), with the fonts of the
    pack in `assets`."""
    args = ["text", "layout", "--font", font, "--size", str(size), "--width", str(width), "--assets", assets,
            "--batch"]
    out = _ask(tool, args, texts)
    return [Laid(info) for info in json.loads(out)], "layout:" + hashlib.sha256(out).hexdigest()


def text_checks(tool, texts):
    """(number of words, French faults) of each plain text, as the content checks count and find them."""
    return [(r["words"], r["faults"]) for r in json.loads(_ask(tool, ["content", "texts"], texts))]
