"""Pictures of the reading page: background, paper sheet, top band, side decorations, the night switch, the
sound pictures, the end picture, the sound blob and its burst, the word-bubble shapes and the round buttons.

Shapes that the page tints (bubbles, blobs, knob, icons) are drawn white with dark outlines, so the tint
colours the fill and keeps the outline dark. Everything is seeded: the same code gives the same pixels.
"""
import math
import random

import cairo

import art

INK = art.INK
WHITE = (1, 1, 1)
# Soft pastels of the page (the colour table's hues, washed out).
PASTELS = [art.rgb(h) for h in ("ffd6e0", "d6ecff", "fff1c9", "dff5d8", "eadcff", "ffe3cc")]


def _wobbly_circle(ctx, cx, cy, r, wobble, seed, n=12):
    """A round shape with a slight wobble: a smooth closed curve (Catmull-Rom) through n points."""
    rnd = random.Random(seed)
    pts = []
    for i in range(n):
        a = 2 * math.pi * i / n
        rr = r * (1 + rnd.uniform(-wobble, wobble))
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    art.closed_curve(ctx, pts)


def _fill_outline(ctx, fill, width, ink=INK):
    ctx.set_source_rgb(*fill)
    ctx.fill_preserve()
    ctx.set_source_rgb(*ink)
    ctx.set_line_width(width)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.stroke()


def background(w, h):
    """A soft pastel page with faint round confetti."""
    s, ctx = art.surface(w, h)
    grad = cairo.LinearGradient(0, 0, 0, h)
    grad.add_color_stop_rgb(0, *art.rgb("fdf3ff"))
    grad.add_color_stop_rgb(1, *art.rgb("eef7ff"))
    ctx.set_source(grad)
    ctx.paint()
    rnd = random.Random(316)
    for _ in range(26):
        c = rnd.choice(PASTELS)
        r = rnd.uniform(0.02, 0.07) * w
        ctx.set_source_rgba(*c, 0.85)
        _wobbly_circle(ctx, rnd.uniform(0, w), rnd.uniform(0, h), r, 0.08, rnd.random())
        ctx.fill()
    return art.to_image(s)


def paper(w, h):
    """The white sheet under the story text, with rounded corners."""
    s, ctx = art.surface(w, h)
    art._rounded_rect(ctx, 4, 4, w - 8, h - 8, w * 0.06)
    ctx.set_source_rgba(1, 1, 1, 0.92)
    ctx.fill()
    return art.to_image(s)


def top_band(w, h):
    """The top band: a pastel strip with a scalloped lower edge and a dark rim."""
    s, ctx = art.surface(w, h)
    n = 8
    base = h * 0.72
    ctx.move_to(0, 0)
    ctx.line_to(w, 0)
    ctx.line_to(w, base)
    for i in range(n):
        x0 = w - i * w / n
        x1 = w - (i + 1) * w / n
        ctx.curve_to(x0 - w / n * 0.1, h * 0.98, x1 + w / n * 0.1, h * 0.98, x1, base)
    ctx.close_path()
    grad = cairo.LinearGradient(0, 0, w, 0)
    grad.add_color_stop_rgb(0, *art.rgb("ffd6e0"))
    grad.add_color_stop_rgb(0.5, *art.rgb("eadcff"))
    grad.add_color_stop_rgb(1, *art.rgb("d6ecff"))
    ctx.set_source(grad)
    ctx.fill_preserve()
    ctx.set_source_rgb(*INK)
    ctx.set_line_width(h * 0.05)
    ctx.stroke()
    return art.to_image(s)


def side(w, h, seed, flip):
    """A column of round pastel bubbles along a screen edge (half of each outside the screen)."""
    s, ctx = art.surface(w, h)
    rnd = random.Random(seed)
    y = rnd.uniform(0, 0.1) * h
    while y < h:
        r = rnd.uniform(0.45, 0.8) * w
        x = w - r * 0.35 if flip else r * 0.35
        _wobbly_circle(ctx, x, y, r, 0.06, rnd.random())
        _fill_outline(ctx, rnd.choice(PASTELS), w * 0.05)
        y += r * rnd.uniform(2.2, 3.2)
    return art.to_image(s)


def blob(size, seed=5):
    """The sound blob: a white round shape with a thick dark rim (the page tints it)."""
    s, ctx = art.surface(size, size)
    _wobbly_circle(ctx, size / 2, size / 2, size * 0.42, 0.05, seed)
    _fill_outline(ctx, WHITE, size * 0.05)
    # A small highlight keeps it round and soft.
    ctx.set_source_rgba(1, 1, 1, 0.9)
    art._ellipse(ctx, size * 0.36, size * 0.34, size * 0.08, size * 0.05)
    ctx.fill()
    return art.to_image(s)


def burst(size):
    """The burst of a blob: a splash with drops around it, white with a dark rim."""
    s, ctx = art.surface(size, size)
    c = size / 2
    rnd = random.Random(77)
    for i in range(8):
        a = 2 * math.pi * i / 8 + rnd.uniform(-0.2, 0.2)
        d = size * rnd.uniform(0.33, 0.4)
        r = size * rnd.uniform(0.04, 0.07)
        ctx.new_sub_path()
        ctx.arc(c + d * math.cos(a), c + d * math.sin(a), r, 0, 2 * math.pi)
        _fill_outline(ctx, WHITE, size * 0.02)
    _wobbly_circle(ctx, c, c, size * 0.22, 0.18, 9, n=8)
    _fill_outline(ctx, WHITE, size * 0.03)
    return art.to_image(s)


def ring(size):
    """A thin ring that opens around the burst."""
    s, ctx = art.surface(size, size)
    ctx.arc(size / 2, size / 2, size * 0.42, 0, 2 * math.pi)
    ctx.set_source_rgb(1, 1, 1)
    ctx.set_line_width(size * 0.05)
    ctx.stroke()
    return art.to_image(s)


# A word bubble's shapes are stretched over the label's width plus the page's padding (50 units a side). They
# hold the letters of the longest label ("CLAP CLAP", 467 units wide) inside the rim, yet leave the story's
# neighbouring letters visible on short ones: a straight middle with rounded ends, drawn short of the picture's
# sides (an oval as wide as the picture would cut the corners of a long label's letters).
BUBBLE_END = 18 / 256  # horizontal radius of a rounded end, share of the picture's width
BUBBLE_REACH = 110 / 256  # from the centre to the tip of an end, share of the picture's width
BUBBLE_INSET = 0.02  # top and bottom margins, share of the height
BUBBLE_RIM = 0.06  # rim width, share of the height


def _bubble_path(ctx, w, h, shrink):
    """The bubble's outline, moved `shrink` pixels inwards all round."""
    cx, cy = w / 2, h / 2
    rx = w * BUBBLE_END - shrink
    ry = h * (0.5 - BUBBLE_INSET) - shrink
    straight = w * (BUBBLE_REACH - BUBBLE_END)
    ctx.new_sub_path()
    for centre, start in ((cx + straight, -math.pi / 2), (cx - straight, math.pi / 2)):
        ctx.save()
        ctx.translate(centre, cy)
        ctx.scale(rx, ry)
        ctx.arc(0, 0, 1, start, start + math.pi)
        ctx.restore()
    ctx.close_path()


def bubble_fill(w, h):
    """A word bubble's coloured shape: a white rounded bar (tinted with the theme colour)."""
    s, ctx = art.surface(w, h)
    _bubble_path(ctx, w, h, 0)
    ctx.set_source_rgb(1, 1, 1)
    ctx.fill()
    return art.to_image(s)


def bubble_rim(w, h):
    """A word bubble's second shape: the rim of the same outline, drawn in the label's colour."""
    s, ctx = art.surface(w, h)
    lw = h * BUBBLE_RIM
    _bubble_path(ctx, w, h, lw / 2)
    ctx.set_source_rgb(1, 1, 1)
    ctx.set_line_width(lw)
    ctx.stroke()
    return art.to_image(s)


def button_shape(size):
    """The round living button: a wobbly white disc with a dark rim (the button tints it)."""
    s, ctx = art.surface(size, size)
    _wobbly_circle(ctx, size / 2, size / 2, size * 0.43, 0.04, 21)
    _fill_outline(ctx, WHITE, size * 0.045)
    return art.to_image(s)


def _icon_surface(size):
    s, ctx = art.surface(size, size)
    ctx.scale(size, size)
    ctx.set_source_rgb(1, 1, 1)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    return s, ctx


def icon_back(size):
    """A bold arrow pointing left (white; the button tints it)."""
    s, ctx = _icon_surface(size)
    ctx.set_line_width(0.13)
    ctx.move_to(0.72, 0.5)
    ctx.line_to(0.3, 0.5)
    ctx.move_to(0.5, 0.28)
    ctx.line_to(0.28, 0.5)
    ctx.line_to(0.5, 0.72)
    ctx.stroke()
    return art.to_image(s)


def icon_home(size):
    """A round little house (white; the button tints it)."""
    s, ctx = _icon_surface(size)
    ctx.move_to(0.5, 0.2)
    ctx.line_to(0.82, 0.5)
    ctx.line_to(0.74, 0.5)
    ctx.line_to(0.74, 0.8)
    ctx.line_to(0.26, 0.8)
    ctx.line_to(0.26, 0.5)
    ctx.line_to(0.18, 0.5)
    ctx.close_path()
    ctx.set_line_width(0.06)
    ctx.fill_preserve()
    ctx.stroke()
    ctx.set_operator(cairo.OPERATOR_CLEAR)
    art._rounded_rect(ctx, 0.43, 0.58, 0.14, 0.22, 0.06)
    ctx.fill()
    return art.to_image(s)


def icon_moon(size):
    """The night switch's icon: a crescent moon with a star (white; the page tints it)."""
    s, ctx = _icon_surface(size)
    ctx.arc(0.45, 0.5, 0.3, 0, 2 * math.pi)
    ctx.new_sub_path()
    ctx.arc_negative(0.58, 0.4, 0.25, 2 * math.pi, 0)
    ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    ctx.fill()
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)
    _star(ctx, 0.78, 0.72, 0.1, 0.045)
    ctx.fill()
    return art.to_image(s)


def _star(ctx, cx, cy, r_out, r_in, points=5):
    for i in range(points * 2):
        a = -math.pi / 2 + math.pi * i / points
        r = r_out if i % 2 == 0 else r_in
        p = (cx + r * math.cos(a), cy + r * math.sin(a))
        ctx.line_to(*p) if i else ctx.move_to(*p)
    ctx.close_path()


def switch_track(w, h):
    """The switch's track: a white pill with a dark rim."""
    s, ctx = art.surface(w, h)
    lw = h * 0.09
    art._rounded_rect(ctx, lw, lw, w - 2 * lw, h - 2 * lw, (h - 2 * lw) / 2)
    _fill_outline(ctx, WHITE, lw)
    return art.to_image(s)


def switch_glow(size):
    """The soft disc that follows the knob inside the track, a little wider than the knob."""
    s, ctx = art.surface(size, size)
    ctx.arc(size / 2, size / 2, size * 0.48, 0, 2 * math.pi)
    ctx.set_source_rgb(*art.rgb("e4e0ea"))
    ctx.fill()
    return art.to_image(s)


def switch_moon(size):
    """The knob's face in night mode: a dark crescent with a star, drawn upside down because the knob has
    turned half a turn when it shows."""
    s, ctx = _icon_surface(size)
    ctx.translate(0.5, 0.5)
    ctx.rotate(math.pi)
    ctx.translate(-0.5, -0.5)
    ctx.set_source_rgb(*INK)
    ctx.arc(0.47, 0.52, 0.25, 0, 2 * math.pi)
    ctx.new_sub_path()
    ctx.arc_negative(0.58, 0.43, 0.2, 2 * math.pi, 0)
    ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    ctx.fill()
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)
    _star(ctx, 0.7, 0.66, 0.08, 0.035)
    ctx.fill()
    return art.to_image(s)


def switch_inner(w, h):
    """The stretching pill inside the track: a soft grey."""
    s, ctx = art.surface(w, h)
    art._rounded_rect(ctx, 0, 0, w, h, h / 2)
    ctx.set_source_rgb(*art.rgb("e4e0ea"))
    ctx.fill()
    return art.to_image(s)


def switch_knob(size):
    """The switch's knob: a white disc with a dark rim (tinted with the theme colour)."""
    s, ctx = art.surface(size, size)
    ctx.arc(size / 2, size / 2, size * 0.42, 0, 2 * math.pi)
    _fill_outline(ctx, WHITE, size * 0.07)
    return art.to_image(s)


def switch_sun(size):
    """What turns on the knob: a small sun of rays."""
    s, ctx = _icon_surface(size)
    ctx.set_source_rgb(*INK)
    ctx.set_line_width(0.07)
    for i in range(8):
        a = 2 * math.pi * i / 8
        ctx.move_to(0.5 + 0.2 * math.cos(a), 0.5 + 0.2 * math.sin(a))
        ctx.line_to(0.5 + 0.32 * math.cos(a), 0.5 + 0.32 * math.sin(a))
    ctx.stroke()
    return art.to_image(s)


def switch_dot(size):
    """The knob's face, squashed during a toggle: a dark dot."""
    s, ctx = _icon_surface(size)
    ctx.set_source_rgb(*INK)
    ctx.arc(0.5, 0.5, 0.13, 0, 2 * math.pi)
    ctx.fill()
    return art.to_image(s)


def speaker(size, color):
    """A speaker with sound waves: the hint that words and blobs make sounds."""
    s, ctx = _icon_surface(size)
    ctx.set_source_rgb(*color)
    ctx.move_to(0.16, 0.4)
    ctx.line_to(0.3, 0.4)
    ctx.line_to(0.5, 0.22)
    ctx.line_to(0.5, 0.78)
    ctx.line_to(0.3, 0.6)
    ctx.line_to(0.16, 0.6)
    ctx.close_path()
    ctx.set_line_width(0.05)
    ctx.fill_preserve()
    ctx.stroke()
    ctx.set_line_width(0.07)
    for r in (0.14, 0.26):
        ctx.new_sub_path()
        ctx.arc(0.52, 0.5, r, -0.8, 0.8)
        ctx.stroke()
    return art.to_image(s)


def end_picture(w, h):
    """The end of the story: a ribbon banner reading "Fin" with two stars."""
    s, ctx = art.surface(w, h)
    ctx.scale(w, h)
    ribbon = art.rgb("ffb3c7")
    # The ribbon's tails.
    for sx in (1, -1):
        ctx.save()
        ctx.translate(0.5, 0)
        ctx.scale(sx, 1)
        ctx.move_to(0.3, 0.45)
        ctx.line_to(0.47, 0.45)
        ctx.line_to(0.41, 0.62)
        ctx.line_to(0.47, 0.8)
        ctx.line_to(0.3, 0.8)
        ctx.close_path()
        ctx.restore()
        _fill_outline(ctx, art.darker(ribbon, 0.12), 0.018)
    art._rounded_rect(ctx, 0.12, 0.25, 0.76, 0.45, 0.2)
    _fill_outline(ctx, ribbon, 0.022)
    ctx.save()
    ctx.scale(1 / w, 1 / h)
    art._text(ctx, "Fin", w * 0.5, h * 0.6, h * 0.34, font="Comfortaa")
    ctx.restore()
    for x, y, r in ((0.08, 0.2, 0.07), (0.93, 0.82, 0.06), (0.9, 0.14, 0.04)):
        ctx.save()
        ctx.scale(1, w / h)
        _star(ctx, x, y * h / w, r, r * 0.45)
        ctx.restore()
        _fill_outline(ctx, art.rgb("ffe07a"), 0.012)
    return art.to_image(s)


def star(size):
    """A white star with a dark rim (the dark theme greys it)."""
    s, ctx = art.surface(size, size)
    ctx.scale(size, size)
    _star(ctx, 0.5, 0.53, 0.44, 0.2)
    _fill_outline(ctx, WHITE, 0.06)
    return art.to_image(s)


def white_layer(size):
    s, ctx = art.surface(size, size)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    return art.to_image(s)


def point(size):
    """A point of the wave line: a white disc (the line colours it)."""
    s, ctx = art.surface(size, size)
    ctx.arc(size / 2, size / 2, size * 0.46, 0, 2 * math.pi)
    ctx.set_source_rgb(1, 1, 1)
    ctx.fill()
    return art.to_image(s)


def reading_pictures():
    """Every picture of the reading page, by pack path."""
    p = "textures/ui/reading/"
    pics = {
        p + "background.png": background(512, 1024),
        p + "paper.png": paper(512, 1024),
        p + "top.png": top_band(1024, 256),
        p + "left.png": side(128, 1024, 41, False),
        p + "right.png": side(128, 1024, 43, True),
        p + "blob.png": blob(256),
        p + "burst.png": burst(256),
        p + "ring.png": ring(256),
        p + "bubble.png": bubble_fill(256, 104),
        p + "bubbleRim.png": bubble_rim(256, 104),
        p + "button.png": button_shape(256),
        p + "back.png": icon_back(128),
        p + "home.png": icon_home(128),
        p + "moon.png": icon_moon(128),
        p + "track.png": switch_track(256, 128),
        p + "trackInner.png": switch_inner(256, 128),
        p + "knob.png": switch_knob(128),
        p + "sun.png": switch_sun(128),
        p + "dot.png": switch_dot(128),
        p + "knobGlow.png": switch_glow(128),
        p + "moonFace.png": switch_moon(128),
        p + "son.png": speaker(128, INK),
        p + "sonneg.png": speaker(128, WHITE),
        p + "fin.png": end_picture(512, 256),
        p + "white.png": white_layer(16),
        p + "star.png": star(128),
        p + "point.png": point(64),
    }
    return {path: art.png_bytes(img) for path, img in pics.items()}
