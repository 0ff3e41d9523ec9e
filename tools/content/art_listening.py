"""Pictures of the listening page: the round button shape, the play, pause and back icons, the controls'
frame, the night light's soft blob shapes, the progress point and the cover that hides the characters
while the controls come back.

Shapes and icons are white (the page tints them: the buttons with their colour, the icons dark grey), with
the thick dark outline of the rest of the art where a shape has an edge of its own. Blob shapes have soft
alpha only: the blob layer sums them into one surface and draws its own edge.
"""
import math

import numpy as np
from PIL import Image, ImageFilter

import art

WHITE = (1, 1, 1)


def _wobbly_circle(ctx, cx, cy, r, wobble, lobes, phase):
    """A round shape whose radius swells gently `lobes` times around, as a closed smooth path."""
    n = 96
    pts = []
    for i in range(n):
        t = 2 * math.pi * i / n
        rr = r * (1 + wobble * math.sin(lobes * t + phase))
        pts.append((cx + rr * math.cos(t), cy + rr * math.sin(t)))
    art.closed_curve(ctx, pts)


def button_shape(size):
    """The turning, breathing shape behind a button: a soft round blob, white, dark outline."""
    s, ctx = art.surface(size, size)
    ctx.scale(size, size)
    _wobbly_circle(ctx, 0.5, 0.5, 0.43, 0.022, 3, 0.4)
    ctx.set_source_rgb(*WHITE)
    ctx.fill_preserve()
    ctx.set_source_rgb(*art.INK)
    ctx.set_line_width(0.045)
    ctx.stroke()
    return art.to_image(s)


def play_icon(size):
    """A rounded triangle pointing right, optically centred."""
    s, ctx = art.surface(size, size)
    ctx.scale(size, size)
    ctx.set_line_join(1)  # round
    ctx.move_to(0.34, 0.22)
    ctx.line_to(0.80, 0.5)
    ctx.line_to(0.34, 0.78)
    ctx.close_path()
    ctx.set_source_rgb(*WHITE)
    ctx.set_line_width(0.12)
    ctx.fill_preserve()
    ctx.stroke()
    return art.to_image(s)


def pause_icon(size):
    """Two rounded bars."""
    s, ctx = art.surface(size, size)
    ctx.scale(size, size)
    ctx.set_source_rgb(*WHITE)
    for x in (0.27, 0.57):
        art._rounded_rect(ctx, x, 0.2, 0.16, 0.6, 0.08)
        ctx.fill()
    return art.to_image(s)


def back_icon(size):
    """A bold arrow pointing left."""
    s, ctx = art.surface(size, size)
    ctx.scale(size, size)
    ctx.set_source_rgb(*WHITE)
    ctx.set_line_width(0.13)
    ctx.set_line_cap(1)  # round
    ctx.set_line_join(1)
    ctx.move_to(0.76, 0.5)
    ctx.line_to(0.26, 0.5)
    ctx.stroke()
    ctx.move_to(0.48, 0.26)
    ctx.line_to(0.24, 0.5)
    ctx.line_to(0.48, 0.74)
    ctx.stroke()
    return art.to_image(s)


def controls_frame(w, h):
    """The controls' frame: a soft pill, white with the dark outline."""
    s, ctx = art.surface(w, h)
    lw = h * 0.03
    art._rounded_rect(ctx, lw, lw, w - 2 * lw, h - 2 * lw, (h - 2 * lw) * 0.45)
    ctx.set_source_rgb(*WHITE)
    ctx.fill_preserve()
    ctx.set_source_rgb(*art.INK)
    ctx.set_line_width(lw)
    ctx.stroke()
    return art.to_image(s)


def _soft_field(size, fn):
    """A white picture whose alpha is fn(x, y) on -1..1, smooth and zero at the border."""
    c = (np.arange(size, dtype=np.float32) + 0.5) / size * 2 - 1
    x, y = np.meshgrid(c, c)
    a = np.clip(fn(x, y), 0, 1)
    rgba = np.zeros((size, size, 4), np.uint8)
    rgba[..., :3] = 255
    rgba[..., 3] = np.round(a * 255).astype(np.uint8)
    return Image.fromarray(rgba, "RGBA")


def metaball(size):
    """A round soft shape: alpha 1 in the middle, falling smoothly to 0 at the rim (a metaball's field)."""
    def f(x, y):
        d = np.minimum(np.sqrt(x * x + y * y), 1)
        return (1 - d * d) ** 2 * 1.6
    return _soft_field(size, f)


def bean(size):
    """A soft bean: two overlapping metaballs, for shapes that turn visibly as they drift."""
    def f(x, y):
        def ball(cx, cy, r):
            d = np.minimum(np.sqrt((x - cx) ** 2 + (y - cy) ** 2) / r, 1)
            return (1 - d * d) ** 2
        return (ball(-0.3, 0.08, 0.66) + ball(0.34, -0.1, 0.6)) * 1.4
    return _soft_field(size, f)


def progress_point(size):
    """One point of the progress row: a round dot, white, that the row tints."""
    s, ctx = art.surface(size, size)
    ctx.scale(size, size)
    ctx.arc(0.5, 0.5, 0.46, 0, 2 * math.pi)
    ctx.set_source_rgb(*WHITE)
    ctx.fill()
    return art.to_image(s)


def cover(size):
    """The cover over the characters while the controls come back: a round cloud, white, soft edge."""
    s, ctx = art.surface(size, size)
    ctx.scale(size, size)
    for cx, cy, r in ((0.5, 0.52, 0.36), (0.3, 0.42, 0.2), (0.7, 0.4, 0.22), (0.5, 0.3, 0.22),
                      (0.28, 0.64, 0.18), (0.72, 0.64, 0.19)):
        ctx.new_sub_path()
        ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.set_source_rgb(*WHITE)
    ctx.fill()
    # A soft rim so the cloud melts into the night colours; white all over, so the rim has no dark fringe.
    alpha = art.to_image(s).getchannel("A").filter(ImageFilter.GaussianBlur(size * 0.02))
    img = Image.new("RGBA", (size, size), (255, 255, 255, 0))
    img.putalpha(alpha)
    return img


def pictures():
    """Every picture of the listening page, by its path in the pack."""
    base = "textures/ui/listening/"
    return {
        base + "button.png": button_shape(256),
        base + "play.png": play_icon(128),
        base + "pause.png": pause_icon(128),
        base + "back.png": back_icon(128),
        base + "frame.png": controls_frame(1024, 384),
        base + "metaball.png": metaball(256),
        base + "bean.png": bean(256),
        base + "point.png": progress_point(32),
        base + "cover.png": cover(512),
    }
