"""Titles and stories: fills each title's story source with its characters, places the word bubbles on the names
and sound words, and spreads the sound blobs over the scroll."""
import os
import random
import re

import typography

# How the reading page lays the story out: the text engine's font name, size and line width (canvas units).
READING_FONT = "default"
READING_SIZE = 64
READING_WIDTH = 1300
BLOBS_PER_STORY = 4
# What the reading page appends to every story: eleven line feeds, a space and a full stop, then the end
# marker "fin".
MARGIN_BOTTOM = "\n" * 11 + " ."
# The blob follows y = y0 + d * (y0 / y1) - 520 for a scroll d of the content; it bursts above about 452.
BURST_Y = 972
# The reading page's scroll geometry (world units; the content is pivoted at its top): the line is brought in
# when the content's top reaches LINE_TRIGGER, the content is the text's height + CONTENT_MARGIN, the end
# rule holds when its top reaches END_RATIO x half its height. The margins keep each burst clear of both.
SCROLL_REFERENCE = 520
LINE_TRIGGER = 1130
CONTENT_MARGIN = 500
END_RATIO = 0.8
LINE_SETTLE = 60
END_MARGIN = 60

TAG = re.compile(r"<[^<>]*>")
PLACEHOLDER = re.compile(r"\{(A|B|AB)(?:\.(\w+))?\}")
SOUND = re.compile(r"\[\[(?:(A|B)\.)?(\w+)\]\]")


def strip_tags(rich):
    """The laid-out characters of a rich text: tags removed, everything else kept."""
    return TAG.sub("", rich)


class Hero:
    def __init__(self, recipe, index):
        self.index = index
        self.recipe = recipe
        self.fem = recipe["genre"] == "f"

    def field(self, name):
        s = self.recipe
        if name is None:
            return s["name"]
        if name == "espece":
            return s["espece"]
        if name == "Espece":
            return s["espece"][0].upper() + s["espece"][1:]
        if name in ("lieu", "objet"):
            return typography.typography(s[name])
        if name == "il":
            return "elle" if self.fem else "il"
        if name == "Il":
            return "Elle" if self.fem else "Il"
        if name == "e":
            return "e" if self.fem else ""
        raise ValueError(f"unknown placeholder field {name}")


def _fill_plain(text, heroes):
    def rep(m):
        who, field = m.group(1), m.group(2)
        if who == "AB":
            both_f = all(h.fem for h in heroes)
            return {"ils": "elles" if both_f else "ils", "Ils": "Elles" if both_f else "Ils",
                    "e": "e" if both_f else ""}[field]
        return heroes[0 if who == "A" else 1].field(field)
    return PLACEHOLDER.sub(rep, text)


# The <pad> each bubbled word is wrapped in until the text engine sets the room its bubble and head take
# (storywall-tool content stories).
ROOM_TO_FIT = "<pad=0em 0em 0em 0em>"


def compose(title_tpl, paragraphs, heroes, sounds):
    """Returns (title, rich text, plain text, bubbles) where bubbles are (plain offset, label, actionID, head).

    Title and text get French typography (typography.typography); a sound label's words are joined by
    no-break spaces. Each bubbled word is wrapped in a ROOM_TO_FIT <pad>; the plain text is the rich text
    without its tags, so offsets into it are the laid-out characters' indices."""
    rich, plain, bubbles = [], [], []
    offset = 0

    def emit_bubbled(label):
        emit(ROOM_TO_FIT, "")
        emit(label, label)
        emit("</pad>", "")

    def emit(r, p):
        nonlocal offset
        rich.append(r)
        plain.append(p)
        offset += len(p)

    for pi, para in enumerate(paragraphs):
        if pi:
            emit("\n\n", "\n\n")
        para = typography.typography(para)
        named = set()
        # Tokens: sound words, name placeholders, bold marks, plain text.
        pos = 0
        token = re.compile(r"\[\[(?:(A|B)\.)?(\w+)\]\]|\{(A|B)\}|\*")
        bold = False
        for m in token.finditer(para):
            if m.start() > pos:
                t = _fill_plain(para[pos:m.start()], heroes)
                emit(t, t)
            pos = m.end()
            if m.group(0) == "*":
                emit("</b>" if bold else "<b>", "")
                bold = not bold
            elif m.group(3):
                h = heroes[0 if m.group(3) == "A" else 1]
                name = h.recipe["name"]
                if h.index not in named:
                    named.add(h.index)
                    bubbles.append((offset, name, h.recipe["cri"], h.index))
                    emit_bubbled(name)
                else:
                    emit(name, name)
            else:
                key = m.group(2)
                if m.group(1):
                    key = heroes[0 if m.group(1) == "A" else 1].recipe["cri"]
                label = typography.join_label(sounds[key]["label"])
                bubbles.append((offset, label, key, -1))
                if bold:
                    emit_bubbled(label)
                else:
                    emit("<b>", "")
                    emit_bubbled(label)
                    emit("</b>", "")
        if pos < len(para):
            t = _fill_plain(para[pos:], heroes)
            emit(t, t)
        if bold:
            emit("</b>", "")
    return typography.typography(_fill_plain(title_tpl, heroes)), "".join(rich), "".join(plain), bubbles


def title_list(count=10):
    """Every title in asset-id order: one per character, then one per pair (a < b)."""
    out = [str(c) for c in range(count)]
    out += [f"{a}_{b}" for a in range(count) for b in range(a + 1, count)]
    return out


def place_blobs(asset_id, text_height):
    """Sound blobs spread over the part of the scroll where they can burst: after the wave line is in place
    (the content's top at LINE_TRIGGER) and before the end rule (its top at 0.4 of its height). Blob k bursts
    when the content's top reaches (k + 0.5) / n of that window."""
    rnd = random.Random(9000 + asset_id)
    content = text_height + CONTENT_MARGIN
    first, last = LINE_TRIGGER + LINE_SETTLE, END_RATIO * 0.5 * content - END_MARGIN
    out = []
    for k in range(BLOBS_PER_STORY):
        x0 = int(rnd.uniform(-550, 550))
        y0 = -int(rnd.uniform(200, 700))
        top = first + (k + 0.5) / BLOBS_PER_STORY * max(last - first, 0)
        d = top - SCROLL_REFERENCE
        coef = (BURST_Y - y0) / d
        y1 = int(round(y0 / coef))
        if y1 == 0:
            y1 = -1
        out.append({"x0": x0, "y0": y0, "x1": x0, "y1": y1, "scalex": 1.0, "scaley": 1.0,
                    "actionID": rnd.randrange(10)})
    return out
