"""Pictures of the character choice scene: the page background, the podium the characters stand on, the two
mode buttons' shape and icons (an open book, headphones) and the back arrow. White parts are tinted by the
scene; ink parts stay dark."""
import math
import random

import cairo

import art
from art import INK, surface, to_image, _fill_stroke, _ellipse, rgb, lighter

WHITE = (1, 1, 1)


def _smooth_blob(ctx, cx, cy, r, seed, wobble=0.05, n=9):
    """A round, slightly irregular closed curve (so a turning button visibly turns)."""
    rnd = random.Random(seed)
    pts = []
    for i in range(n):
        a = 2 * math.pi * i / n
        rr = r * (1 + rnd.uniform(-wobble, wobble))
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    ctx.new_path()
    art.closed_curve(ctx, pts)


def background(w, h):
    """Soft pastel sky over a warm floor, with big faint bubbles; drawn to cover every portrait ratio."""
    s, ctx = surface(w, h)
    sky = cairo.LinearGradient(0, 0, 0, h)
    sky.add_color_stop_rgb(0.0, *rgb("dff1fb"))
    sky.add_color_stop_rgb(0.55, *rgb("fdf3e4"))
    sky.add_color_stop_rgb(1.0, *rgb("fde6ea"))
    ctx.set_source(sky)
    ctx.paint()
    rnd = random.Random(2024)
    tints = [rgb(c) for c in ("fab91a", "35a8e0", "eb645a", "c4deb0", "7961a9", "34b497")]
    for _ in range(26):
        x, y = rnd.uniform(0, w), rnd.uniform(0, h)
        r = rnd.uniform(0.03, 0.11) * w
        c = lighter(rnd.choice(tints), 0.72)
        _ellipse(ctx, x, y, r, r)
        ctx.set_source_rgba(*c, 0.55)
        ctx.fill()
    # A few tiny dark-ringed dots, the wallpaper's confetti.
    for _ in range(40):
        x, y = rnd.uniform(0, w), rnd.uniform(0, h)
        r = rnd.uniform(0.006, 0.012) * w
        _ellipse(ctx, x, y, r, r)
        ctx.set_source_rgba(*lighter(rnd.choice(tints), 0.35), 0.8)
        ctx.fill_preserve()
        ctx.set_source_rgba(*INK, 0.35)
        ctx.set_line_width(0.003 * w)
        ctx.stroke()
    return to_image(s)


def podium(w, h):
    """A flat round stage, pale, thick outline, a soft lighter top."""
    s, ctx = surface(w, h)
    lw = 0.035 * h
    _ellipse(ctx, w / 2, h * 0.56, w / 2 - lw, h * 0.40)
    _fill_stroke(ctx, rgb("f7d9a8"), width=lw)
    _ellipse(ctx, w / 2, h * 0.47, w / 2 - lw * 1.6, h * 0.28)
    _fill_stroke(ctx, rgb("fdeccf"), stroke=False)
    return to_image(s)


def button_shape(size, seed):
    """The white round shape of a big button; the page tints the white."""
    s, ctx = surface(size, size)
    ctx.scale(size, size)
    _smooth_blob(ctx, 0.5, 0.5, 0.43, seed)
    _fill_stroke(ctx, WHITE, width=0.04)
    return to_image(s)


def _prepare(ctx, size):
    ctx.scale(size, size)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)


def book_icon(size):
    """An open book: two white pages with lines, thick dark outline."""
    s, ctx = surface(size, size)
    _prepare(ctx, size)
    for side in (-1, 1):
        ctx.new_path()
        ctx.move_to(0.5, 0.30)
        ctx.curve_to(0.5 + side * 0.10, 0.24, 0.5 + side * 0.24, 0.24, 0.5 + side * 0.34, 0.28)
        ctx.line_to(0.5 + side * 0.34, 0.72)
        ctx.curve_to(0.5 + side * 0.24, 0.68, 0.5 + side * 0.10, 0.68, 0.5, 0.74)
        ctx.close_path()
        _fill_stroke(ctx, WHITE, width=0.04)
        ctx.set_source_rgb(*INK)
        ctx.set_line_width(0.025)
        for k in range(3):
            y = 0.38 + k * 0.1
            ctx.move_to(0.5 + side * 0.08, y)
            ctx.line_to(0.5 + side * 0.26, y - 0.01)
            ctx.stroke()
    return to_image(s)


def headphones_icon(size):
    """Headphones: a thick band and two round ear cups."""
    s, ctx = surface(size, size)
    _prepare(ctx, size)
    ctx.new_path()
    ctx.arc(0.5, 0.52, 0.27, math.pi * 1.02, math.pi * 1.98)
    ctx.set_source_rgb(*INK)
    ctx.set_line_width(0.11)
    ctx.stroke_preserve()
    ctx.set_source_rgb(*WHITE)
    ctx.set_line_width(0.045)
    ctx.stroke()
    for side in (-1, 1):
        cx = 0.5 + side * 0.26
        ctx.new_path()
        ctx.move_to(cx - 0.08, 0.5)
        ctx.curve_to(cx - 0.08, 0.42, cx + 0.08, 0.42, cx + 0.08, 0.5)
        ctx.line_to(cx + 0.08, 0.70)
        ctx.curve_to(cx + 0.08, 0.78, cx - 0.08, 0.78, cx - 0.08, 0.70)
        ctx.close_path()
        _fill_stroke(ctx, WHITE, width=0.04)
    return to_image(s)


def back_icon(size):
    """A thick rounded arrow pointing left, white (the page tints it dark)."""
    s, ctx = surface(size, size)
    _prepare(ctx, size)
    ctx.set_source_rgb(*WHITE)
    ctx.set_line_width(0.13)
    ctx.move_to(0.72, 0.5)
    ctx.line_to(0.3, 0.5)
    ctx.move_to(0.48, 0.3)
    ctx.line_to(0.28, 0.5)
    ctx.line_to(0.48, 0.7)
    ctx.stroke()
    return to_image(s)


def pictures(characters):
    """Every picture of the scene by pack path."""
    del characters
    return {
        "textures/ui/choice/background.png": background(768, 1792),
        "textures/ui/choice/podium.png": podium(1024, 320),
        "textures/ui/choice/button.png": button_shape(384, 7),
        "textures/ui/choice/back.png": button_shape(256, 11),
        "textures/ui/choice/book.png": book_icon(256),
        "textures/ui/choice/headphones.png": headphones_icon(256),
        "textures/ui/choice/arrow.png": back_icon(256),
    }
