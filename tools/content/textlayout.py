"""Story text layout for the pipeline: the laid-out characters of a rich text (to find each word's `pos`), the
text height (to spread the blobs) and word widths (to centre the bubbles).

The layout comes from the application's own text engine (`storywall-tool text layout`) when the tool has it, so
that `pos` indexes exactly the characters the reading page sees; without it, a plain reading of the rich text
(tags removed) with FreeType metrics through Pillow stands in.
"""
import hashlib
import json
import os
import re
import subprocess

from PIL import ImageFont

import stories


def _tool_has_layout(tool):
    if not tool or not os.path.exists(tool):
        return False
    r = subprocess.run([tool, "--help"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    # The command table lists "text" when the text engine is part of the tool.
    return r.returncode == 0 and re.search(rb"^\s+text\s", r.stdout, re.M) is not None


def engine_id(tool):
    """Identifies the layout used, for the pipeline's up-to-date check."""
    if _tool_has_layout(tool):
        h = hashlib.sha256()
        with open(tool, "rb") as f:
            h.update(f.read())
        return "engine:" + h.hexdigest()[:16]
    return "fallback"


class Laid:
    def __init__(self, chars, height, info=None):
        self.chars = chars  # the laid-out characters, in the engine's order
        self.height = height
        # The engine's record of each character (positions, line), when the engine laid the text out.
        self.info = info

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


class Layout:
    def __init__(self, tool, font_name, size, width, fonts_dir):
        self.tool = tool if _tool_has_layout(tool) else None
        self.font_name, self.size, self.width_limit = font_name, size, width
        self.source = "the text engine" if self.tool else "the plain reading (no text engine in storywall-tool)"
        with open(os.path.join(fonts_dir, "fonts.json"), encoding="utf-8") as f:
            table = json.load(f)
        files = {e["name"]: e["file"] for e in table["fonts"]}
        path = files.get(font_name) or files[table["default"]]
        self.font_file = os.path.join(fonts_dir, os.pardir, path)
        self.font = ImageFont.truetype(self.font_file, size)
        self.assets = os.path.abspath(os.path.join(fonts_dir, os.pardir))

    def _engine(self, rich):
        out = subprocess.run([self.tool, "text", "layout", "--font", self.font_name, "--size", str(self.size),
                              "--width", str(self.width_limit), "--assets", self.assets, rich], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if out.returncode != 0:
            raise RuntimeError("text layout failed: " + out.stderr.decode(errors="replace"))
        return json.loads(out.stdout)

    def layout(self, rich):
        if self.tool:
            info = self._engine(rich)
            chars = [c["char"] for c in info["characters"]]
            bounds = info["bounds"]
            return Laid(chars, float(bounds["yMax"]) - float(bounds["yMin"]), info["characters"])
        plain = stories.strip_tags(rich)
        return Laid(list(plain), self._height(plain))

    def width(self, word):
        # Sum of advances, as the word bubble measures its label.
        return sum(self.font.getlength(ch) for ch in word)

    def _height(self, plain):
        lines = 0
        for para in plain.split("\n"):
            line, n = "", 1
            for w in para.split(" "):
                trial = (line + " " + w).strip()
                if line and self.font.getlength(trial) > self.width_limit:
                    n += 1
                    line = w
                else:
                    line = trial
            lines += n
        return lines * self.size * 1.25
