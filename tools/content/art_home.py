"""Pictures of the home scene: the page background, the title letters, the four round buttons' shapes and
icons, the settings, close and switch pictures, the gate's number badge and panel, the panels' row mat and
read mark, the loader icon. White parts are tinted by the scene; ink parts stay dark."""
import math
import random

import cairo

import art
from art import INK, surface, to_image, _fill_stroke, _rounded_rect, _ellipse

TITLE = "STORYWALL"


def _blob_path(ctx, cx, cy, r, seed, wobble=0.06, lobes=5):
    """A soft, round, slightly irregular shape (closed smooth curve through jittered points)."""
    rnd = random.Random(seed)
    n = 10
    pts = []
    for i in range(n):
        a = 2 * math.pi * i / n
        rr = r * (1 + wobble * math.sin(lobes * a + rnd.uniform(0, 0.6)) + rnd.uniform(-wobble, wobble) * 0.5)
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    ctx.new_path()
    art.closed_curve(ctx, pts)


def button_shape(size, seed):
    """The white shape of a round button, thick dark outline; the page tints the white."""
    s, ctx = surface(size, size)
    ctx.scale(size, size)
    _blob_path(ctx, 0.5, 0.5, 0.44, seed)
    _fill_stroke(ctx, (1, 1, 1), width=0.035)
    return to_image(s)


def _person(ctx, cx, cy, k, color):
    _ellipse(ctx, cx, cy - 0.16 * k, 0.11 * k, 0.11 * k)
    _fill_stroke(ctx, color, width=0.03)
    ctx.new_path()
    ctx.move_to(cx - 0.2 * k, cy + 0.22 * k)
    ctx.curve_to(cx - 0.2 * k, cy - 0.04 * k, cx + 0.2 * k, cy - 0.04 * k, cx + 0.2 * k, cy + 0.22 * k)
    ctx.close_path()
    _fill_stroke(ctx, color, width=0.03)


def icon(kind, size):
    """Dark and white icons drawn over the tinted shapes."""
    s, ctx = surface(size, size)
    ctx.scale(size, size)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    white = (1, 1, 1)
    if kind == "one":
        _person(ctx, 0.5, 0.52, 1.25, white)
    elif kind == "two":
        _person(ctx, 0.36, 0.56, 1.0, white)
        _person(ctx, 0.64, 0.52, 1.0, white)
    elif kind == "book":
        for side in (-1, 1):
            ctx.new_path()
            ctx.move_to(0.5, 0.34)
            ctx.curve_to(0.5 + side * 0.1, 0.28, 0.5 + side * 0.22, 0.28, 0.5 + side * 0.3, 0.32)
            ctx.line_to(0.5 + side * 0.3, 0.7)
            ctx.curve_to(0.5 + side * 0.22, 0.66, 0.5 + side * 0.1, 0.66, 0.5, 0.72)
            ctx.close_path()
            _fill_stroke(ctx, white, width=0.03)
        ctx.set_source_rgb(*INK)
        ctx.set_line_width(0.045)
        ctx.move_to(0.56, 0.5)
        ctx.line_to(0.63, 0.58)
        ctx.line_to(0.75, 0.42)
        ctx.stroke()
    elif kind == "help":
        ctx.set_source_rgb(*INK)
        ctx.set_line_width(0.16)
        ctx.arc(0.5, 0.38, 0.14, math.pi * 1.05, math.pi * 2.3)
        ctx.line_to(0.5, 0.6)
        ctx.stroke_preserve()
        ctx.set_source_rgb(1, 1, 1)
        ctx.set_line_width(0.08)
        ctx.stroke()
        _ellipse(ctx, 0.5, 0.78, 0.07, 0.07)
        _fill_stroke(ctx, white, width=0.04)
    elif kind == "gear":
        ctx.new_path()
        teeth = 8
        for i in range(teeth * 2):
            a = math.pi * i / teeth
            r = 0.36 if i % 2 == 0 else 0.28
            a0, a1 = a - math.pi / teeth / 2, a + math.pi / teeth / 2
            ctx.arc(0.5, 0.5, r, a0, a1)
        ctx.close_path()
        _fill_stroke(ctx, white, width=0.035)
        _ellipse(ctx, 0.5, 0.5, 0.11, 0.11)
        _fill_stroke(ctx, INK, stroke=False)
    elif kind == "close":
        for w, c in ((0.17, INK), (0.09, white)):
            ctx.set_source_rgb(*c)
            ctx.set_line_width(w)
            ctx.move_to(0.32, 0.32)
            ctx.line_to(0.68, 0.68)
            ctx.move_to(0.68, 0.32)
            ctx.line_to(0.32, 0.68)
            ctx.stroke()
    elif kind == "music":
        ctx.set_source_rgb(*INK)
        ctx.set_line_width(0.05)
        ctx.move_to(0.42, 0.66)
        ctx.line_to(0.42, 0.26)
        ctx.line_to(0.7, 0.2)
        ctx.line_to(0.7, 0.6)
        ctx.stroke()
        for x, y in ((0.36, 0.68), (0.64, 0.62)):
            _ellipse(ctx, x, y, 0.09, 0.07)
            _fill_stroke(ctx, white, width=0.035)
    elif kind == "sound":
        ctx.new_path()
        ctx.move_to(0.24, 0.42)
        ctx.line_to(0.36, 0.42)
        ctx.line_to(0.52, 0.28)
        ctx.line_to(0.52, 0.72)
        ctx.line_to(0.36, 0.58)
        ctx.line_to(0.24, 0.58)
        ctx.close_path()
        _fill_stroke(ctx, white, width=0.035)
        ctx.set_source_rgb(*INK)
        ctx.set_line_width(0.045)
        for r in (0.12, 0.22):
            ctx.new_path()
            ctx.arc(0.52, 0.5, r, -0.8, 0.8)
            ctx.stroke()
    elif kind == "check":
        _blob_path(ctx, 0.5, 0.5, 0.42, 77, wobble=0.03)
        _fill_stroke(ctx, white, width=0.05)
        ctx.set_source_rgb(*INK)
        ctx.set_line_width(0.1)
        ctx.move_to(0.3, 0.52)
        ctx.line_to(0.45, 0.66)
        ctx.line_to(0.72, 0.36)
        ctx.stroke()
    elif kind == "star":
        ctx.new_path()
        for i in range(10):
            a = -math.pi / 2 + math.pi * i / 5
            r = 0.42 if i % 2 == 0 else 0.2
            ctx.line_to(0.5 + r * math.cos(a), 0.52 + r * math.sin(a))
        ctx.close_path()
        _fill_stroke(ctx, white, width=0.04)
    elif kind == "lock":
        ctx.set_source_rgb(*INK)
        ctx.set_line_width(0.13)
        ctx.new_path()
        ctx.arc(0.5, 0.42, 0.15, math.pi, 0)
        ctx.line_to(0.65, 0.5)
        ctx.move_to(0.35, 0.5)
        ctx.line_to(0.35, 0.42)
        ctx.stroke_preserve()
        ctx.set_source_rgb(1, 1, 1)
        ctx.set_line_width(0.06)
        ctx.stroke()
        ctx.new_path()
        x0, y0, x1, y1, r = 0.26, 0.46, 0.74, 0.8, 0.06
        ctx.arc(x1 - r, y0 + r, r, -math.pi / 2, 0)
        ctx.arc(x1 - r, y1 - r, r, 0, math.pi / 2)
        ctx.arc(x0 + r, y1 - r, r, math.pi / 2, math.pi)
        ctx.arc(x0 + r, y0 + r, r, math.pi, 3 * math.pi / 2)
        ctx.close_path()
        _fill_stroke(ctx, white, width=0.04)
        _ellipse(ctx, 0.5, 0.62, 0.05, 0.05)
        _fill_stroke(ctx, INK, stroke=False)
    elif kind == "moon":
        ctx.new_path()
        ctx.arc(0.5, 0.5, 0.3, math.pi * 0.3, math.pi * 1.7)
        ctx.arc_negative(0.62, 0.42, 0.22, math.pi * 1.45, math.pi * 0.62)
        ctx.close_path()
        _fill_stroke(ctx, white, width=0.04)
        for x, y, r in ((0.72, 0.66, 0.035), (0.8, 0.28, 0.03)):
            _ellipse(ctx, x, y, r, r)
            _fill_stroke(ctx, white, width=0.02)
    elif kind == "letters":
        for w, c in ((0.13, INK), (0.06, white)):
            ctx.set_source_rgb(*c)
            ctx.set_line_width(w)
            ctx.new_path()
            ctx.move_to(0.2, 0.74)
            ctx.line_to(0.37, 0.26)
            ctx.line_to(0.54, 0.74)
            ctx.move_to(0.27, 0.58)
            ctx.line_to(0.47, 0.58)
            ctx.new_sub_path()
            ctx.arc(0.7, 0.62, 0.11, 0, 2 * math.pi)
            ctx.move_to(0.81, 0.5)
            ctx.line_to(0.81, 0.74)
            ctx.stroke()
    return to_image(s)


def title_letter(letter, size):
    """One white letter with a thick dark rim, centred in its square."""
    s, ctx = surface(size, size)
    ctx.select_font_face("Comfortaa", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    ctx.set_font_size(size * 0.8)
    ext = ctx.text_extents(letter)
    x = size / 2 - (ext.width / 2 + ext.x_bearing)
    y = size / 2 - (ext.height / 2 + ext.y_bearing)
    ctx.move_to(x, y)
    ctx.text_path(letter)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_source_rgb(*INK)
    ctx.set_line_width(size * 0.16)
    ctx.stroke_preserve()
    ctx.set_source_rgb(1, 1, 1)
    ctx.set_line_width(size * 0.07)
    ctx.stroke_preserve()
    ctx.fill()
    return to_image(s)


def background(w, h, characters):
    """Soft pastel page: a warm cream to sky gradient with big faint dots of the characters' colours, half
    see-through so that the bubbles of the background video drift behind it."""
    s, ctx = surface(w, h)
    g = cairo.LinearGradient(0, 0, 0, h)
    g.add_color_stop_rgba(0, 0.99, 0.96, 0.90, 0.6)
    g.add_color_stop_rgba(1, 0.90, 0.95, 1.0, 0.6)
    ctx.set_source(g)
    ctx.paint()
    rnd = random.Random(2024)
    for i in range(22):
        c = characters[i % 10]
        ctx.arc(rnd.uniform(0, w), rnd.uniform(0, h), rnd.uniform(w * 0.03, w * 0.12), 0, 2 * math.pi)
        ctx.set_source_rgba(*c.third, 0.22)
        ctx.fill()
    return to_image(s)


def card(w, h, radius=0.08):
    """A white rounded card with a dark rim (the gate and settings panels, the rows)."""
    s, ctx = surface(w, h)
    m = min(w, h)
    lw = m * 0.025
    _rounded_rect(ctx, lw, lw, w - 2 * lw, h - 2 * lw, m * radius)
    ctx.set_source_rgb(1, 1, 1)
    ctx.fill_preserve()
    ctx.set_source_rgb(*INK)
    ctx.set_line_width(lw)
    ctx.stroke()
    return to_image(s)


def switch_track(w, h):
    """The track of an on/off switch: white pill, dark rim (tinted when on)."""
    s, ctx = surface(w, h)
    lw = h * 0.08
    _rounded_rect(ctx, lw, lw, w - 2 * lw, h - 2 * lw, (h - 2 * lw) / 2)
    ctx.set_source_rgb(1, 1, 1)
    ctx.fill_preserve()
    ctx.set_source_rgb(*INK)
    ctx.set_line_width(lw)
    ctx.stroke()
    return to_image(s)


def round_dot(size):
    """A white disc with a dark rim (switch knob, number badges)."""
    s, ctx = surface(size, size)
    ctx.scale(size, size)
    _ellipse(ctx, 0.5, 0.5, 0.44, 0.44)
    _fill_stroke(ctx, (1, 1, 1), width=0.06)
    return to_image(s)


def pill(w, h, rim_only=False):
    """A rounded pill: white without a rim (tinted by the page), or only its thick dark rim."""
    s, ctx = surface(w, h)
    lw = h * 0.06
    _rounded_rect(ctx, lw, lw, w - 2 * lw, h - 2 * lw, (h - 2 * lw) * 0.42)
    ctx.set_source_rgb(1, 1, 1)
    if rim_only:
        ctx.set_line_width(lw * 1.6)
        ctx.stroke()
    else:
        ctx.fill()
    return to_image(s)


def pictures(characters):
    """Every picture of the home scene, by pack path."""
    out = {"textures/ui/home/background.png": background(540, 960, characters)}
    for i, name in enumerate(("play1", "play2", "dejaVu", "help", "settings", "close")):
        out[f"textures/ui/home/shape_{name}.png"] = button_shape(384, 300 + i)
    out["textures/ui/home/shape_blob.png"] = button_shape(512, 999)
    for kind in ("one", "two", "book", "help", "gear", "close", "music", "sound", "check", "star", "lock", "moon",
                 "letters"):
        out[f"textures/ui/home/icon_{kind}.png"] = icon(kind, 256)
    for i, letter in enumerate(TITLE):
        out[f"textures/ui/home/title_{i}.png"] = title_letter(letter, 256)
    out["textures/ui/home/card.png"] = card(640, 640)
    out["textures/ui/home/row.png"] = card(800, 200, radius=0.3)
    out["textures/ui/home/switch.png"] = switch_track(256, 128)
    out["textures/ui/home/dot.png"] = round_dot(256)
    out["textures/ui/home/pill.png"] = pill(700, 224)
    out["textures/ui/home/pill_rim.png"] = pill(700, 224, rim_only=True)
    return out
