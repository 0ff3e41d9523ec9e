"""Art every page shares: the leaving transition's blob and circle, the white layer, the soft shapes of the
blob layers (blob and drop), the wave line's point, and the frame sequence 10 (a character waving).

Pictures that pages tint (blob, circle, point) are white with the dark outline of the look, so a theme colour
multiplies the white and leaves the outline dark. The blob-layer shapes are white with a smooth alpha field
and no outline: the layer sums their alpha, thresholds it and draws the rim itself.
"""
import math
import os
import random

import cairo
import numpy as np
from PIL import Image, ImageFilter

import art

# The frame sequence: id, number of pictures, size, and which character waves.
SEQUENCE_ID = 10
SEQUENCE_FRAMES = 60
SEQUENCE_SIZE = 512
SEQUENCE_CHARACTER = 0


def _blob_path(ctx, cx, cy, r, seed, lobes=5, wobble=0.09, steps=180):
    """A closed irregular round shape: a circle whose radius follows a few seeded harmonics."""
    rnd = random.Random(seed)
    harmonics = [(k, rnd.uniform(0.3, 1.0) * wobble / k ** 0.6, rnd.uniform(0, 2 * math.pi))
                 for k in range(2, 2 + lobes)]
    for i in range(steps + 1):
        a = 2 * math.pi * i / steps
        rr = r * (1 + sum(amp * math.sin(k * a + ph) for k, amp, ph in harmonics))
        x, y = cx + rr * math.cos(a), cy + rr * math.sin(a)
        if i == 0:
            ctx.move_to(x, y)
        else:
            ctx.line_to(x, y)
    ctx.close_path()


def transition_blob(size):
    """The leaving transition's irregular blob: white (the page tints it), thick dark outline."""
    s, ctx = art.surface(size, size)
    ctx.scale(size, size)
    _blob_path(ctx, 0.5, 0.5, 0.40, seed=1207)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    art._fill_stroke(ctx, (1, 1, 1), width=0.035)
    return art.to_image(s)


def transition_circle(size):
    """The circle that bursts out with the blob: white, thick dark outline."""
    s, ctx = art.surface(size, size)
    ctx.scale(size, size)
    ctx.arc(0.5, 0.5, 0.46, 0, 2 * math.pi)
    art._fill_stroke(ctx, (1, 1, 1), width=0.035)
    return art.to_image(s)


def white_layer(size):
    """A plain opaque white picture, stretched over the screen."""
    return Image.new("RGBA", (size, size), (255, 255, 255, 255))


def _field_image(alpha):
    a = np.clip(alpha * 255 + 0.5, 0, 255).astype(np.uint8)
    out = np.full(a.shape + (4,), 255, np.uint8)
    out[..., 3] = a
    return Image.fromarray(out, "RGBA")


def _grid(size):
    c = (np.arange(size) + 0.5) / size
    return np.meshgrid(c, c)


def soft_blob(size):
    """A round soft shape for blob layers: alpha (1 - d^2)^2 from the centre (d = 1 at the rim), so two shapes
    side by side sum to a smooth bridge."""
    x, y = _grid(size)
    d2 = np.minimum(1, ((x - 0.5) ** 2 + (y - 0.5) ** 2) / 0.25)
    return _field_image((1 - d2) ** 2)


def soft_drop(size):
    """A drop soft shape for blob layers: a round belly at the bottom narrowing to a point at the top."""
    x, y = _grid(size)
    # Distance, normalised per row, to the drop's outline: its half-width grows from the tip at the top to
    # the belly, then closes round at the bottom.
    top, belly, bottom = 0.04, 0.68, 0.97
    t = np.clip((y - top) / (belly - top), 0, 1)
    upper = 0.30 * np.sin(t * math.pi / 2) ** 1.5
    u = np.clip((y - belly) / (bottom - belly), 0, 1)
    lower = 0.30 * np.sqrt(np.maximum(0, 1 - u ** 2))
    half = np.where(y < belly, upper, lower)
    inside = (y > top) & (y < bottom) & (half > 1e-4)
    across = np.where(inside, np.abs(x - 0.5) / np.maximum(half, 1e-4), 1)
    along = np.where(y < belly, 1 - t, u)
    # 1 on the outline whatever the row, so the field falls to nothing there.
    d2 = np.clip(1 - (1 - across ** 2) * (1 - 0.6 * along ** 2), 0, 1)
    field = np.where(inside, (1 - d2) ** 2, 0)
    # The tip and the bottom are only a few pixels across: a light blur keeps their slope smooth there too.
    blurred = Image.fromarray(np.clip(field * 255 + 0.5, 0, 255).astype(np.uint8), "L")
    blurred = blurred.filter(ImageFilter.GaussianBlur(size / 96))
    return _field_image(np.asarray(blurred).astype(np.float32) / 255)


def wave_point(size):
    """One point of the wave line: a white dot (the line tints it) with a soft anti-aliased edge."""
    s, ctx = art.surface(size, size)
    ctx.scale(size, size)
    ctx.arc(0.5, 0.5, 0.46, 0, 2 * math.pi)
    ctx.set_source_rgb(1, 1, 1)
    ctx.fill()
    return art.to_image(s)


def waving_pose(frame, count):
    """A loop of one wave: the arm up and waving twice, a bob on each wave, a blink in the middle."""
    t = frame / count
    wave = 2.0 + 0.45 * math.sin(2 * math.pi * t * 2)
    bob = -0.02 * abs(math.sin(2 * math.pi * t * 2))
    squash = 0.02 * math.cos(2 * math.pi * t * 4)
    blink = frame in (count // 2, count // 2 + 1)
    return art.Pose(bob=bob, blink=blink, wave=wave, squash=squash)


def sequence_frame(design, n):
    """Picture n (from 1) of the frame sequence."""
    ch = art.Character(design, SEQUENCE_CHARACTER)
    return art.render_character(ch, SEQUENCE_SIZE, waving_pose(n - 1, SEQUENCE_FRAMES), margin=0.02)


def sequence_path(n):
    return f"textures/{SEQUENCE_ID}/{SEQUENCE_ID}_{n}.png"


SHARED_PICTURES = {
    "textures/ui/transition/blob.png": lambda: transition_blob(512),
    "textures/ui/transition/circle.png": lambda: transition_circle(512),
    "textures/ui/whiteLayer.png": lambda: white_layer(16),
    "textures/ui/blobs/blob.png": lambda: soft_blob(256),
    "textures/ui/blobs/drop.png": lambda: soft_drop(256),
    "textures/ui/wavePoint.png": lambda: wave_point(64),
}


def job_shared_picture(args):
    rel, out = args
    data = art.png_bytes(SHARED_PICTURES[rel]())
    _write(os.path.join(out, rel), data)
    return rel


def job_sequence_frame(args):
    design, n, out = args
    rel = sequence_path(n)
    _write(os.path.join(out, rel), art.png_bytes(sequence_frame(design, n)))
    return rel


def _write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def build(ctx, pool):
    """The step's work: every shared picture and the frame sequence, in parallel."""
    outs = pool.map(job_shared_picture, [(rel, ctx.out) for rel in sorted(SHARED_PICTURES)])
    design = ctx.char_designs[SEQUENCE_CHARACTER]
    outs += pool.map(job_sequence_frame, [(design, n, ctx.out) for n in range(1, SEQUENCE_FRAMES + 1)])
    ctx.note = f"frame sequence {SEQUENCE_ID}: {SEQUENCE_FRAMES} pictures"
    return outs
