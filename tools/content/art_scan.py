"""Pictures of the scan page: the speech bubble, the plus mark of the second character, the close button's
shape and cross. Same look as the rest of the pack: round shapes, white or flat fills, thick dark outlines."""
import math

import cairo

from art import INK, surface, to_image, png_bytes


def _blob_path(ctx, cx, cy, r, wobble, lobes, phase):
    steps = 96
    for k in range(steps + 1):
        a = 2 * math.pi * k / steps
        rr = r * (1 + wobble * math.sin(lobes * a + phase))
        x, y = cx + rr * math.cos(a), cy + rr * math.sin(a)
        if k == 0:
            ctx.move_to(x, y)
        else:
            ctx.line_to(x, y)
    ctx.close_path()


def _white_outlined(ctx, lw):
    """Fills the current path white and outlines it with the thick dark ink of the pack."""
    ctx.set_source_rgb(1, 1, 1)
    ctx.fill_preserve()
    ctx.set_source_rgb(*INK)
    ctx.set_line_width(lw)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.stroke()


def speech_bubble(w, h):
    """A white rounded bubble with a short tail at the bottom left, thick dark outline."""
    s, ctx = surface(w, h)
    lw = 14
    m = lw
    tail = h * 0.22
    bw, bh = w - 2 * m, h - 2 * m - tail
    r = bh * 0.5
    x, y = m, m
    ctx.new_sub_path()
    ctx.arc(x + bw - r, y + r, r, -math.pi / 2, math.pi / 2)
    # Along the bottom to the tail, down to its tip and back.
    tx = x + bw * 0.22
    ctx.line_to(tx + tail * 0.9, y + bh)
    ctx.curve_to(tx + tail * 0.6, y + bh + tail * 0.5, tx + tail * 0.1, y + bh + tail * 0.9, tx - tail * 0.2,
                 y + bh + tail)
    ctx.curve_to(tx + tail * 0.05, y + bh + tail * 0.6, tx + tail * 0.05, y + bh + tail * 0.3, tx, y + bh)
    ctx.arc(x + r, y + r, r, math.pi / 2, 3 * math.pi / 2)
    ctx.close_path()
    _white_outlined(ctx, lw)
    return to_image(s)


def plus_mark(size):
    """A round-ended white plus with a dark rim."""
    s, ctx = surface(size, size)
    ctx.scale(size, size)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    for width, colour in ((0.26, INK), (0.17, (1, 1, 1))):
        ctx.set_line_width(width)
        ctx.set_source_rgb(*colour)
        ctx.move_to(0.5, 0.17)
        ctx.line_to(0.5, 0.83)
        ctx.move_to(0.17, 0.5)
        ctx.line_to(0.83, 0.5)
        ctx.stroke()
    return to_image(s)


def button_shape(size):
    """A soft round blob, white (the button tints it) with a dark outline."""
    s, ctx = surface(size, size)
    ctx.scale(size, size)
    _blob_path(ctx, 0.5, 0.5, 0.43, 0.035, 5, 0.7)
    ctx.set_source_rgb(1, 1, 1)
    ctx.fill_preserve()
    ctx.set_source_rgb(*INK)
    ctx.set_line_width(0.05)
    ctx.stroke()
    return to_image(s)


def close_cross(size):
    """The close icon: a thick dark cross with round ends."""
    s, ctx = surface(size, size)
    ctx.scale(size, size)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_width(0.16)
    ctx.set_source_rgb(*INK)
    ctx.move_to(0.25, 0.25)
    ctx.line_to(0.75, 0.75)
    ctx.move_to(0.75, 0.25)
    ctx.line_to(0.25, 0.75)
    ctx.stroke()
    return to_image(s)


def hint_bubble(w, h):
    """The guidance bubble under the frame: a white pill with a short tail pointing up at the frame, thick
    dark outline."""
    s, ctx = surface(w, h)
    lw = 12
    tail = h * 0.2
    x, y = lw, lw + tail
    bw, bh = w - 2 * lw, h - 2 * lw - tail
    r = bh * 0.5
    cx = w * 0.5
    ctx.new_sub_path()
    ctx.arc(x + r, y + r, r, math.pi / 2, 3 * math.pi / 2)
    # Along the top to the tail, up to its round tip and back down.
    ctx.line_to(cx - tail * 0.8, y)
    ctx.curve_to(cx - tail * 0.4, y, cx - tail * 0.25, y - tail, cx, y - tail)
    ctx.curve_to(cx + tail * 0.25, y - tail, cx + tail * 0.4, y, cx + tail * 0.8, y)
    ctx.arc(x + bw - r, y + r, r, -math.pi / 2, math.pi / 2)
    ctx.close_path()
    _white_outlined(ctx, lw)
    return to_image(s)


def frame_corner(size):
    """One corner mark of the frame (the top-left one; the page turns it for the others): a thick round-ended
    white L with a dark rim."""
    s, ctx = surface(size, size)
    ctx.scale(size, size)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    for width, colour in ((0.27, INK), (0.16, (1, 1, 1))):
        ctx.set_line_width(width)
        ctx.set_source_rgb(*colour)
        ctx.move_to(0.2, 0.85)
        ctx.line_to(0.2, 0.2)
        ctx.line_to(0.85, 0.2)
        ctx.stroke()
    return to_image(s)


def scan_files():
    """Pack path -> PNG bytes of every picture of this module."""
    return {
        "textures/ui/scan/bulle.png": png_bytes(speech_bubble(1200, 420)),
        "textures/ui/scan/plus.png": png_bytes(plus_mark(256)),
        "textures/ui/scan/button.png": png_bytes(button_shape(256)),
        "textures/ui/scan/close.png": png_bytes(close_cross(128)),
        "textures/ui/scan/hint.png": png_bytes(hint_bubble(1000, 260)),
        "textures/ui/scan/corner.png": png_bytes(frame_corner(128)),
    }
