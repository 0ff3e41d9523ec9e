"""The room a word bubble and its head picture take on the reading page, and the French typography of the
story texts.

The reading page lays a bubble over its word: a shape of the label's width + BUBBLE_PADDING by BUBBLE_HEIGHT
(at the reference size of the text; both follow the font size), breathing up to BREATH_MAX times that size,
shifted by up to BG_OFFSET and tilted by up to BG_TILT degrees, with the head picture on its left. The
pipeline keeps that room free of other letters with a <pad> tag of the text engine around the word, in em so
that it follows whatever size the page lays the text out at. The numbers are the page's own, read from
src/core/story_geometry.h.
"""
import ast
import math
import operator
import os
import re

# The page's geometry header: the one place the bubble's size is written.
GEOMETRY_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "core",
                               "story_geometry.h")
_OPERATORS = {ast.Add: operator.add, ast.Sub: operator.sub, ast.Mult: operator.mul, ast.Div: operator.truediv}


def _value(node):
    """A constant of the header: numbers and + - * / only."""
    if isinstance(node, ast.Constant) and isinstance(node.value, (int, float)):
        return float(node.value)
    if isinstance(node, ast.BinOp) and type(node.op) in _OPERATORS:
        return _OPERATORS[type(node.op)](_value(node.left), _value(node.right))
    raise ValueError(f"{GEOMETRY_HEADER}: not a plain number: {ast.dump(node)}")


def read_geometry(path=GEOMETRY_HEADER):
    """name -> value of every `inline constexpr float kName = ...;` of the header."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    found = {}
    for name, expr in re.findall(r"inline constexpr float (k\w+) = ([^;]+);", text):
        expr = re.sub(r"(\d(?:\.\d*)?)f\b", r"\1", expr)
        found[name] = _value(ast.parse(expr, mode="eval").body)
    return found


_GEOMETRY = read_geometry()
REFERENCE_SIZE = _GEOMETRY["kReferenceTextSize"]
BUBBLE_PADDING = _GEOMETRY["kBubblePadding"]
BUBBLE_HEIGHT = _GEOMETRY["kBubbleHeight"]
HEAD_SIZE = _GEOMETRY["kHeadSize"]
HEAD_GAP = _GEOMETRY["kHeadGap"]
BREATH_MAX = _GEOMETRY["kBreathMax"]
BG_OFFSET = _GEOMETRY["kBubbleOffset"]
BG_TILT = _GEOMETRY["kBubbleTilt"]
BUBBLE_FILL = _GEOMETRY["kBubbleFill"]
# Clear space kept between a bubble (or head) and the nearest other letter, in units at the reference size.
CLEARANCE = _GEOMETRY["kBubbleClearance"]

NBSP = "\u00a0"


def bubble_half_extent(label_width):
    """Half width and half height of the box a breathing, tilted bubble can reach, around its centre."""
    w = (label_width + BUBBLE_PADDING) * BUBBLE_FILL * BREATH_MAX
    h = BUBBLE_HEIGHT * BREATH_MAX
    t = math.radians(BG_TILT)
    half_w = 0.5 * (w * math.cos(t) + h * math.sin(t)) + BG_OFFSET
    half_h = 0.5 * (h * math.cos(t) + w * math.sin(t)) + BG_OFFSET
    return half_w, half_h


def head_left(label_width):
    """How far left of the bubble's centre its head picture reaches."""
    return 0.5 * label_width + HEAD_GAP + 0.25 * HEAD_SIZE + 0.5 * HEAD_SIZE


def room(label_width, has_head, ascender, descender):
    """(above, after, below, before) in em: the room to keep around a word of `label_width` (units at the
    reference size) whose bubble is centred on it, halfway between the line's ascender and descender lines
    (in em, the descender negative), so that neither the bubble nor its head reaches another letter."""
    half_w, half_h = bubble_half_extent(label_width)
    left = max(half_w, head_left(label_width) if has_head else 0.0)
    rise = 0.5 * (ascender + descender) * REFERENCE_SIZE
    before = left - 0.5 * label_width + CLEARANCE
    after = half_w - 0.5 * label_width + CLEARANCE
    above = rise + half_h - ascender * REFERENCE_SIZE + CLEARANCE
    below = half_h - rise + descender * REFERENCE_SIZE + CLEARANCE
    return tuple(max(0.0, v) / REFERENCE_SIZE for v in (above, after, below, before))


def pad_tag(label_width, has_head, ascender, descender):
    above, after, below, before = room(label_width, has_head, ascender, descender)
    return f"<pad={above:.3f}em {after:.3f}em {below:.3f}em {before:.3f}em>"


_PAD_THEN_NO_BREAK = re.compile(
    r"<pad=([\d.]+)em ([\d.]+)em ([\d.]+)em ([\d.]+)em>([^<]*)</pad>((?:</b>)?)(?=" + NBSP + ")")


def trim_room_before_no_break(rich, space_em):
    """`rich` with less room after a padded word that a no-break space follows (French punctuation: "HOP !",
    "Léon ?"): the space stands in that room itself, so the punctuation after it keeps the same clearance from
    the bubble without a gap twice as wide."""
    def rep(m):
        above, after, below, before = (float(m.group(k)) for k in range(1, 5))
        after = max(0.0, after - space_em)
        return f"<pad={above:.3f}em {after:.3f}em {below:.3f}em {before:.3f}em>{m.group(5)}</pad>{m.group(6)}"
    return _PAD_THEN_NO_BREAK.sub(rep, rich)


def bubble_offset(first, last, size, ascender, descender):
    """(localX, localY) of a bubble from the top-left of its word's first letter, centring it on the word's
    pen extent, halfway between the line's ascender and descender lines, where the bubble's own label sits on
    the line's baseline. `first` and `last` are the engine's records of the word's first and last letters."""
    cx = 0.5 * (first["origin"] + last["origin"] + last["advance"])
    cy = first["baseline"] + 0.5 * (ascender + descender) * size
    return cx - first["topLeft"][0], cy - first["topLeft"][1]


# French typography, on a story source (placeholders and * marks hold none of these characters).
_SPACES_BEFORE = re.compile(r"[ \t]+([;:!?»])")
# A missing space before ; : ! ? » after a letter, a digit, a closing mark or a placeholder; "?!" stays whole.
_MISSING_BEFORE = re.compile(r"(?<=[\w…)\]}*])([;:!?»])")
_AFTER_OPEN = re.compile("«[ \t\u00a0\u202f]*")


def typography(text):
    """`text` with French typography: a no-break space before ; : ! ? » and after «, typographic apostrophes
    and ellipses."""
    text = text.replace("...", "…").replace("'", "’")
    text = _SPACES_BEFORE.sub(NBSP + r"\1", text)
    text = _MISSING_BEFORE.sub(NBSP + r"\1", text)
    return _AFTER_OPEN.sub("«" + NBSP, text)


def join_label(label):
    """A multi-word sound label never breaks: its words are joined by no-break spaces."""
    return NBSP.join(label.split())


# The reading text's default font, as the pack installs it from Debian's fonts-comfortaa.
DEFAULT_FONT_FILE = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Regular.ttf"


class Metrics:
    """Label widths (the sum of advances, as the bubble measures its label) and the line's ascender and
    descender of the reading font, at the reference size."""

    def __init__(self, font_file=DEFAULT_FONT_FILE):
        from PIL import ImageFont
        self.font = ImageFont.truetype(font_file, int(REFERENCE_SIZE))
        # The font's own ascender and descender lines, measured at a large size for precision.
        ascent, descent = ImageFont.truetype(font_file, 1000).getmetrics()
        self.ascender, self.descender = ascent / 1000.0, -descent / 1000.0

    def width(self, label):
        return sum(self.font.getlength(ch) for ch in label)

    def pad_tag(self, label, has_head):
        return pad_tag(self.width(label), has_head, self.ascender, self.descender)

    def space_em(self):
        """Width of the no-break space, in em."""
        return self.width(NBSP) / REFERENCE_SIZE


_DEFAULT = None


def default_metrics():
    global _DEFAULT
    if _DEFAULT is None:
        _DEFAULT = Metrics()
    return _DEFAULT
