"""Vector art of the ten characters and every picture of the pack, drawn with cairo.

All drawing is in a unit square (0..1 both ways, y down) scaled to the surface; a pose moves the parts that
the animations use (bob, blink, wave). Randomness comes only from seeded generators, so the same sources
give the same pixels.
"""
import io
import math
import random

import cairo
import numpy as np
from PIL import Image

INK = (0x33 / 255, 0x33 / 255, 0x33 / 255)


def rgb(hex6):
    return tuple(int(hex6[i:i + 2], 16) / 255 for i in (0, 2, 4))


def lighter(c, k=0.45):
    return tuple(v + (1 - v) * k for v in c)


def darker(c, k=0.3):
    return tuple(v * (1 - k) for v in c)


class Pose:
    def __init__(self, bob=0.0, blink=False, wave=0.0, squash=0.0):
        self.bob = bob        # vertical offset, unit square
        self.blink = blink    # eyes closed
        self.wave = wave      # right arm angle, radians
        self.squash = squash  # body squash, fraction


def _ellipse(ctx, cx, cy, rx, ry):
    ctx.save()
    ctx.translate(cx, cy)
    ctx.scale(rx, ry)
    ctx.arc(0, 0, 1, 0, 2 * math.pi)
    ctx.restore()


def _fill_stroke(ctx, color, stroke=True, width=0.012):
    ctx.set_source_rgb(*color)
    if stroke:
        ctx.fill_preserve()
        ctx.set_source_rgb(*INK)
        ctx.set_line_width(width)
        ctx.stroke()
    else:
        ctx.fill()


def closed_curve(ctx, pts):
    """A smooth closed sub-path through the points (Catmull-Rom, as cubic Beziers)."""
    n = len(pts)
    ctx.move_to(*pts[0])
    for i in range(n):
        p0, p1, p2, p3 = pts[i - 1], pts[i], pts[(i + 1) % n], pts[(i + 2) % n]
        c1 = (p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6)
        ctx.curve_to(*c1, *c2, *p2)
    ctx.close_path()


def _triangle(ctx, pts):
    ctx.move_to(*pts[0])
    for p in pts[1:]:
        ctx.line_to(*p)
    ctx.close_path()


class Character:
    def __init__(self, recipe, index):
        self.index = index
        self.name = recipe["name"]
        self.ears = recipe["ears"]
        self.extra = recipe["extra"]
        self.body = rgb(recipe["body"])
        self.second = rgb(recipe["second"])
        self.third = rgb(recipe["third"])
        self.seed = recipe["seed"]

    # Head centre and radius for a pose; the head picture crops around it.
    def head_geometry(self, pose):
        return 0.5, 0.37 + pose.bob, 0.215

    def draw(self, ctx, pose=None, head_only=False):
        pose = pose or Pose()
        if not head_only:
            # Room above for tall ears and below for the shadow.
            ctx.translate(0.05, 0.07)
            ctx.scale(0.9, 0.9)
        hx, hy, hr = self.head_geometry(pose)
        by = 0.70 + pose.bob * 0.6
        brx, bry = 0.25 * (1 + pose.squash), 0.20 * (1 - pose.squash)
        if not head_only:
            # Ground shadow stays put while the body bobs.
            ctx.set_source_rgba(0, 0, 0, 0.12)
            _ellipse(ctx, 0.5, 0.93, 0.22 - pose.bob * 0.8, 0.03)
            ctx.fill()
            self._behind_body(ctx, by, brx, bry)
            # Feet.
            for fx in (0.41, 0.59):
                _ellipse(ctx, fx, by + bry * 0.92, 0.065, 0.04)
                _fill_stroke(ctx, darker(self.body, 0.15))
            # Left arm, then body, then right arm (the waving one).
            self._arm(ctx, 0.5 - brx * 0.92, by - 0.03, 0.35)
            _ellipse(ctx, 0.5, by, brx, bry)
            _fill_stroke(ctx, self.body)
            self._on_body(ctx, by, brx, bry)
            self._arm(ctx, 0.5 + brx * 0.92, by - 0.03, -0.35 - pose.wave)
        self._behind_head(ctx, hx, hy, hr)
        _ellipse(ctx, hx, hy, hr, hr * 0.94)
        _fill_stroke(ctx, self.body)
        self._on_head(ctx, hx, hy, hr)
        self._face(ctx, hx, hy, hr, pose)

    def _arm(self, ctx, x, y, angle):
        ctx.save()
        ctx.translate(x, y)
        ctx.rotate(angle)
        _ellipse(ctx, 0, 0.07, 0.045, 0.085)
        _fill_stroke(ctx, darker(self.body, 0.08))
        ctx.restore()

    def _behind_body(self, ctx, by, brx, bry):
        if self.extra == "tail":
            ctx.move_to(0.62, by + 0.08)
            ctx.curve_to(0.95, by + 0.1, 0.98, by - 0.25, 0.82, by - 0.28)
            ctx.curve_to(0.86, by - 0.12, 0.78, by - 0.02, 0.62, by + 0.0)
            ctx.close_path()
            _fill_stroke(ctx, self.second)
            ctx.move_to(0.86, by - 0.2)
            ctx.curve_to(0.88, by - 0.25, 0.84, by - 0.28, 0.82, by - 0.28)
            ctx.line_to(0.8, by - 0.2)
            ctx.close_path()
            _fill_stroke(ctx, (1, 1, 1))
        elif self.extra == "spikes":
            for i in range(4):
                a = -2.6 + i * 0.42
                x = 0.5 + math.cos(a) * brx * 1.02
                y = by + math.sin(a) * bry * 1.02
                _triangle(ctx, [(x - 0.035, y + 0.02), (x + math.cos(a) * 0.08, y + math.sin(a) * 0.08),
                                (x + 0.035, y + 0.02)])
                _fill_stroke(ctx, self.second)
            # Little wings.
            for side in (-1, 1):
                ctx.move_to(0.5 + side * 0.12, by - 0.1)
                ctx.curve_to(0.5 + side * 0.38, by - 0.32, 0.5 + side * 0.42, by - 0.05, 0.5 + side * 0.22, by)
                ctx.close_path()
                _fill_stroke(ctx, lighter(self.second, 0.3))
        elif self.extra == "stripes":
            for side in (-1, 1):
                _ellipse(ctx, 0.5 + side * 0.2, by - 0.2, 0.12, 0.075)
                ctx.set_source_rgba(1, 1, 1, 0.75)
                ctx.fill_preserve()
                ctx.set_source_rgb(*INK)
                ctx.set_line_width(0.01)
                ctx.stroke()
        elif self.extra == "spout":
            for i, dx in enumerate((-0.08, 0.0, 0.08)):
                ctx.move_to(0.5, 0.16)
                ctx.curve_to(0.5 + dx, 0.06, 0.5 + dx * 2, 0.05, 0.5 + dx * 2.4, 0.1)
                ctx.set_source_rgb(*self.second)
                ctx.set_line_width(0.025)
                ctx.stroke()
                _ellipse(ctx, 0.5 + dx * 2.4, 0.11, 0.022, 0.022)
                _fill_stroke(ctx, self.second, width=0.008)

    def _on_body(self, ctx, by, brx, bry):
        # Belly.
        _ellipse(ctx, 0.5, by + 0.03, brx * 0.62, bry * 0.7)
        ctx.set_source_rgb(*lighter(self.third, 0.35))
        ctx.fill()
        if self.extra == "stripes":
            ctx.save()
            _ellipse(ctx, 0.5, by, brx, bry)
            ctx.clip()
            for k in (-0.07, 0.04, 0.15):
                ctx.rectangle(0.2, by + k, 0.6, 0.045)
                ctx.set_source_rgb(*INK)
                ctx.fill()
            ctx.restore()
        elif self.extra == "shell":
            _ellipse(ctx, 0.5, by - 0.02, brx * 1.05, bry * 0.85)
            _fill_stroke(ctx, self.second)
            for i in range(7):
                a = (i - 1) / 6 * 2 * math.pi
                r = 0.0 if i == 0 else 0.1
                cx, cy = 0.5 + math.cos(a) * r, by - 0.02 + math.sin(a) * r * 0.7
                ctx.save()
                ctx.translate(cx, cy)
                for j in range(6):
                    t = j / 6 * 2 * math.pi
                    (ctx.move_to if j == 0 else ctx.line_to)(math.cos(t) * 0.045, math.sin(t) * 0.038)
                ctx.close_path()
                ctx.restore()
                _fill_stroke(ctx, lighter(self.second, 0.25), width=0.008)
        elif self.extra == "spots":
            rnd = random.Random(self.seed)
            for _ in range(5):
                _ellipse(ctx, 0.5 + rnd.uniform(-0.17, 0.17), by + rnd.uniform(-0.12, 0.1), 0.025, 0.02)
                ctx.set_source_rgb(*self.second)
                ctx.fill()

    def _behind_head(self, ctx, hx, hy, hr):
        if self.extra == "mane":
            for i in range(14):
                a = i / 14 * 2 * math.pi
                _ellipse(ctx, hx + math.cos(a) * hr * 1.05, hy + math.sin(a) * hr * 1.0, hr * 0.34, hr * 0.34)
                _fill_stroke(ctx, self.second if i % 2 else darker(self.second, 0.12))
        e = self.ears
        if e == "round":
            for s in (-1, 1):
                _ellipse(ctx, hx + s * hr * 0.78, hy - hr * 0.78, hr * 0.26, hr * 0.26)
                _fill_stroke(ctx, self.body)
        elif e == "pointy" or e == "cat":
            for s in (-1, 1):
                _triangle(ctx, [(hx + s * hr * 0.25, hy - hr * 0.8), (hx + s * hr * 0.95, hy - hr * 1.25),
                                (hx + s * hr * 0.9, hy - hr * 0.35)])
                _fill_stroke(ctx, self.body)
                _triangle(ctx, [(hx + s * hr * 0.45, hy - hr * 0.78), (hx + s * hr * 0.88, hy - hr * 1.08),
                                (hx + s * hr * 0.84, hy - hr * 0.55)])
                ctx.set_source_rgb(*(self.second if e == "cat" else (1, 1, 1)))
                ctx.fill()
        elif e == "tufts":
            for s in (-1, 1):
                _triangle(ctx, [(hx + s * hr * 0.3, hy - hr * 0.85), (hx + s * hr * 0.85, hy - hr * 1.3),
                                (hx + s * hr * 0.8, hy - hr * 0.45)])
                _fill_stroke(ctx, self.second)
        elif e == "bunny":
            for s in (-1, 1):
                ctx.save()
                ctx.translate(hx + s * hr * 0.45, hy - hr * 1.25)
                ctx.rotate(s * 0.18)
                _ellipse(ctx, 0, 0, hr * 0.25, hr * 0.7)
                _fill_stroke(ctx, self.body)
                _ellipse(ctx, 0, 0.01, hr * 0.13, hr * 0.52)
                ctx.set_source_rgb(*self.third)
                ctx.fill()
                ctx.restore()
        elif e == "horns":
            for s in (-1, 1):
                _triangle(ctx, [(hx + s * hr * 0.3, hy - hr * 0.8), (hx + s * hr * 0.55, hy - hr * 1.35),
                                (hx + s * hr * 0.7, hy - hr * 0.65)])
                _fill_stroke(ctx, lighter(self.second, 0.4))
        elif e == "antennae":
            for s in (-1, 1):
                ctx.move_to(hx + s * hr * 0.3, hy - hr * 0.85)
                ctx.curve_to(hx + s * hr * 0.4, hy - hr * 1.3, hx + s * hr * 0.7, hy - hr * 1.4, hx + s * hr * 0.8,
                             hy - hr * 1.35)
                ctx.set_source_rgb(*INK)
                ctx.set_line_width(0.014)
                ctx.stroke()
                _ellipse(ctx, hx + s * hr * 0.82, hy - hr * 1.35, hr * 0.13, hr * 0.13)
                _fill_stroke(ctx, self.second)
        elif e == "frogeyes":
            for s in (-1, 1):
                _ellipse(ctx, hx + s * hr * 0.5, hy - hr * 0.78, hr * 0.36, hr * 0.34)
                _fill_stroke(ctx, self.body)

    def _on_head(self, ctx, hx, hy, hr):
        if self.extra == "bigeyes":
            for s in (-1, 1):
                _ellipse(ctx, hx + s * hr * 0.4, hy - hr * 0.05, hr * 0.42, hr * 0.42)
                _fill_stroke(ctx, self.third, width=0.008)
        elif self.extra == "shell":
            pass

    def _face(self, ctx, hx, hy, hr, pose):
        big = self.extra == "bigeyes"
        frog = self.ears == "frogeyes"
        er = hr * (0.24 if big else 0.17)
        eyes = [(hx + s * hr * (0.5 if frog else 0.4), hy - hr * (0.8 if frog else 0.05)) for s in (-1, 1)]
        for ex, ey in eyes:
            if pose.blink:
                ctx.move_to(ex - er, ey)
                ctx.curve_to(ex - er * 0.5, ey + er * 0.7, ex + er * 0.5, ey + er * 0.7, ex + er, ey)
                ctx.set_source_rgb(*INK)
                ctx.set_line_width(0.014)
                ctx.set_line_cap(cairo.LINE_CAP_ROUND)
                ctx.stroke()
            else:
                _ellipse(ctx, ex, ey, er, er * 1.1)
                _fill_stroke(ctx, (1, 1, 1), width=0.008)
                _ellipse(ctx, ex + er * 0.15, ey + er * 0.15, er * 0.58, er * 0.62)
                ctx.set_source_rgb(*INK)
                ctx.fill()
                _ellipse(ctx, ex + er * 0.32, ey - er * 0.12, er * 0.2, er * 0.2)
                ctx.set_source_rgb(1, 1, 1)
                ctx.fill()
        # Cheeks.
        for s in (-1, 1):
            _ellipse(ctx, hx + s * hr * 0.62, hy + hr * 0.35, hr * 0.15, hr * 0.1)
            ctx.set_source_rgba(1.0, 0.45, 0.5, 0.55 if self.extra == "cheeks" else 0.35)
            ctx.fill()
        # Nose or beak.
        if self.kind_is_beaked():
            _triangle(ctx, [(hx - hr * 0.1, hy + hr * 0.2), (hx + hr * 0.1, hy + hr * 0.2), (hx, hy + hr * 0.42)])
            _fill_stroke(ctx, (0.98, 0.65, 0.2), width=0.008)
        else:
            _ellipse(ctx, hx, hy + hr * 0.22, hr * 0.08, hr * 0.06)
            ctx.set_source_rgb(*INK)
            ctx.fill()
        # Smile.
        ctx.move_to(hx - hr * 0.3, hy + hr * 0.42)
        ctx.curve_to(hx - hr * 0.15, hy + hr * 0.65, hx + hr * 0.15, hy + hr * 0.65, hx + hr * 0.3, hy + hr * 0.42)
        ctx.set_source_rgb(*INK)
        ctx.set_line_width(0.013)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        ctx.stroke()
        if self.extra == "whiskers":
            for s in (-1, 1):
                for k in (-1, 0, 1):
                    ctx.move_to(hx + s * hr * 0.35, hy + hr * 0.3)
                    ctx.line_to(hx + s * hr * 0.95, hy + hr * (0.25 + k * 0.12))
            ctx.set_line_width(0.007)
            ctx.stroke()

    def kind_is_beaked(self):
        return self.extra == "bigeyes"


def surface(w, h):
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    return s, cairo.Context(s)


def to_image(surf):
    """Cairo's premultiplied BGRA to a straight-alpha RGBA Pillow image."""
    surf.flush()
    w, h = surf.get_width(), surf.get_height()
    a = np.ndarray((h, surf.get_stride() // 4, 4), np.uint8, surf.get_data())[:, :w, :].astype(np.float32)
    alpha = a[..., 3:4]
    safe = np.where(alpha > 0, alpha, 1)
    rgbf = np.where(alpha > 0, a[..., :3] * 255.0 / safe, 0)
    out = np.concatenate([rgbf[..., ::-1], alpha], axis=2)
    return Image.fromarray(np.clip(out + 0.5, 0, 255).astype(np.uint8), "RGBA")


def render_character(ch, size, pose=None, margin=0.0):
    s, ctx = surface(size, size)
    ctx.scale(size, size)
    if margin:
        ctx.translate(margin, margin)
        ctx.scale(1 - 2 * margin, 1 - 2 * margin)
    ch.draw(ctx, pose)
    return to_image(s)


def render_head(ch, size):
    s, ctx = surface(size, size)
    hx, hy, hr = ch.head_geometry(Pose())
    # Fit the head with its ears and mane: about 3.2 head radii across.
    span = hr * 3.1
    ctx.scale(size / span, size / span)
    ctx.translate(span / 2 - hx, span / 2 - hy + hr * 0.12)
    ch.draw(ctx, Pose(), head_only=True)
    return to_image(s)


def animation_pose(frame, count):
    """Bob over the whole loop, a blink near the start and the end, a wave in the middle."""
    t = frame / count
    bob = -0.025 * abs(math.sin(2 * math.pi * t * 2))
    squash = 0.03 * math.cos(2 * math.pi * t * 2) * 0.5
    blink = frame % (count // 2) in (count // 4, count // 4 + 1)
    wave = 0.0
    if 0.35 <= t <= 0.75:
        u = (t - 0.35) / 0.4
        wave = min(1.0, 3 * math.sin(u * math.pi)) * (2.1 + 0.35 * math.sin(u * 6 * math.pi))
    return Pose(bob=bob, blink=blink, wave=wave, squash=squash)


def outline(img, width, color=(255, 255, 255)):
    """The character's silhouette as a line of the given width, transparent elsewhere."""
    a = np.asarray(img)[..., 3] > 40
    grown = a.copy()
    shrunk = a.copy()
    for dy in range(-width, width + 1):
        for dx in range(-width, width + 1):
            if dx * dx + dy * dy > width * width:
                continue
            shifted = np.roll(np.roll(a, dy, 0), dx, 1)
            grown |= shifted
    line = grown & ~shrunk
    out = np.zeros(a.shape + (4,), np.uint8)
    out[line] = color + (255,)
    return Image.fromarray(out, "RGBA")


def loader_picture(ch, size):
    s, ctx = surface(size, size)
    ctx.scale(size, size)
    g = cairo.RadialGradient(0.5, 0.5, 0.05, 0.5, 0.5, 0.5)
    g.add_color_stop_rgb(0, *lighter(ch.third, 0.5))
    g.add_color_stop_rgb(1, *ch.second)
    ctx.arc(0.5, 0.5, 0.49, 0, 2 * math.pi)
    ctx.set_source(g)
    ctx.fill()
    ctx.translate(0.08, 0.06)
    ctx.scale(0.84, 0.84)
    ch.draw(ctx, Pose())
    return to_image(s)


def pictogram(ch, size):
    s, ctx = surface(size, size)
    ctx.scale(size, size)
    _rounded_rect(ctx, 0.04, 0.04, 0.92, 0.92, 0.22)
    _fill_stroke(ctx, ch.body, width=0.04)
    head = render_head(ch, int(size * 0.8))
    img = to_image(s)
    img.alpha_composite(head, (int(size * 0.1), int(size * 0.1)))
    return img


def _rounded_rect(ctx, x, y, w, h, r):
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def scan_frame(size):
    """The scan page's frame: four thick rounded corner brackets."""
    s, ctx = surface(size, size)
    ctx.scale(size, size)
    ctx.set_source_rgb(1, 1, 1)
    ctx.set_line_width(0.045)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    m, L, r = 0.06, 0.26, 0.1
    for sx, sy in ((0, 0), (1, 0), (0, 1), (1, 1)):
        ctx.save()
        ctx.translate(sx, sy)
        ctx.scale(1 if sx == 0 else -1, 1 if sy == 0 else -1)
        ctx.move_to(m, m + L)
        ctx.line_to(m, m + r)
        ctx.arc(m + r, m + r, r, math.pi, 3 * math.pi / 2)
        ctx.line_to(m + L, m)
        ctx.restore()
        ctx.stroke()
    return to_image(s)


def _text(ctx, text, x, y, size, color=INK, font="Comfortaa", bold=True, center=True):
    ctx.select_font_face(font, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)
    ext = ctx.text_extents(text)
    ctx.move_to(x - (ext.width / 2 + ext.x_bearing if center else 0), y)
    ctx.set_source_rgb(*color)
    ctx.show_text(text)


def tutorial_slide(index, characters, w, h):
    s, ctx = surface(w, h)
    bg = [(1.0, 0.96, 0.86), (0.88, 0.95, 1.0), (0.96, 0.9, 1.0)][index]
    ctx.set_source_rgb(*bg)
    _rounded_rect(ctx, 0, 0, w, h, w * 0.06)
    ctx.fill()
    rnd = random.Random(1000 + index)
    for _ in range(18):
        c = characters[rnd.randrange(10)]
        ctx.arc(rnd.uniform(0, w), rnd.uniform(0, h), rnd.uniform(w * 0.02, w * 0.06), 0, 2 * math.pi)
        ctx.set_source_rgba(*c.third, 0.45)
        ctx.fill()
    img = to_image(s)
    if index == 0:
        # The wallpaper: the ten characters on a wall.
        cell = w // 5
        for i, c in enumerate(characters):
            pic = render_character(c, int(cell * 0.95))
            img.alpha_composite(pic, ((i % 5) * cell + int(cell * 0.025), (h - 2 * cell) // 2 + (i // 5) * cell))
    elif index == 1:
        # A phone held up to one character.
        pic = render_character(characters[3], int(w * 0.5))
        img.alpha_composite(pic, (int(w * 0.25), int(h * 0.28)))
        s2, c2 = surface(w, h)
        _rounded_rect(c2, w * 0.18, h * 0.16, w * 0.64, h * 0.66, w * 0.07)
        c2.set_source_rgb(*INK)
        c2.set_line_width(w * 0.03)
        c2.stroke()
        img.alpha_composite(to_image(s2))
        img.alpha_composite(scan_frame(int(w * 0.5)), (int(w * 0.25), int(h * 0.25)))
    else:
        # Reading and listening: two characters with an open book and a pair of notes.
        for k, c in enumerate((characters[0], characters[7])):
            pic = render_character(c, int(w * 0.42))
            img.alpha_composite(pic, (int(w * (0.06 + 0.5 * k)), int(h * 0.22)))
        s2, c2 = surface(w, h)
        c2.scale(w, h)
        for side in (-1, 1):
            c2.move_to(0.5, 0.74)
            c2.curve_to(0.5 + side * 0.1, 0.7, 0.5 + side * 0.2, 0.7, 0.5 + side * 0.28, 0.73)
            c2.line_to(0.5 + side * 0.28, 0.88)
            c2.curve_to(0.5 + side * 0.2, 0.85, 0.5 + side * 0.1, 0.85, 0.5, 0.89)
            c2.close_path()
            _fill_stroke(c2, (1, 1, 1), width=0.006)
        for nx in (0.14, 0.84):
            _ellipse(c2, nx, 0.18, 0.03, 0.022)
            c2.set_source_rgb(*INK)
            c2.fill()
            c2.rectangle(nx + 0.024, 0.08, 0.008, 0.1)
            c2.fill()
        img.alpha_composite(to_image(s2))
    return img


def panel_header(w, h):
    """A white banner (the panels tint it with the theme colour)."""
    s, ctx = surface(w, h)
    ctx.scale(w, h)
    ctx.move_to(0.02, 0.2)
    for i in range(9):
        x0, x1 = 0.02 + i * 0.96 / 9, 0.02 + (i + 1) * 0.96 / 9
        ctx.curve_to(x0 + 0.03, 0.05, x1 - 0.03, 0.05, x1, 0.2)
    ctx.line_to(0.98, 0.8)
    for i in range(9):
        x0, x1 = 0.98 - i * 0.96 / 9, 0.98 - (i + 1) * 0.96 / 9
        ctx.curve_to(x0 - 0.03, 0.95, x1 + 0.03, 0.95, x1, 0.8)
    ctx.close_path()
    ctx.set_source_rgb(1, 1, 1)
    ctx.fill()
    return to_image(s)


def picture_mat(w, h):
    """The panels' frame decoration: a white scalloped mat with a transparent window."""
    s, ctx = surface(w, h)
    ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    r = w * 0.035
    n = int(w / (2 * r))
    step = w / n
    for i in range(n):
        for y in (r, h - r):
            ctx.new_sub_path()
            ctx.arc(step * (i + 0.5), y, r, 0, 2 * math.pi)
    m = int(h / step)
    for j in range(m):
        for x in (r, w - r):
            ctx.new_sub_path()
            ctx.arc(x, h / m * (j + 0.5), r, 0, 2 * math.pi)
    ctx.set_source_rgb(1, 1, 1)
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)
    ctx.fill()
    ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    ctx.rectangle(r, r, w - 2 * r, h - 2 * r)
    _rounded_rect(ctx, r * 2.2, r * 2.2, w - 4.4 * r, h - 4.4 * r, r * 1.5)
    ctx.fill()
    return to_image(s)


def target_picture(ch, characters, size):
    """The wallpaper picture of one character: a busy, non-repeating background of shapes in many colours, the
    character large in the middle, its name underneath. Every target uses its own seed and palette."""
    rnd = random.Random(ch.seed * 7919)
    s, ctx = surface(size, size)
    ctx.scale(size, size)
    palette = [ch.body, ch.second, ch.third, darker(ch.second, 0.5), lighter(ch.body, 0.6), (1, 1, 1), INK,
               characters[(ch.index + 3) % 10].second, characters[(ch.index + 7) % 10].body]
    ctx.set_source_rgb(*lighter(ch.third, 0.2))
    ctx.paint()
    # Large soft shapes first, then ever smaller sharp ones, so every region has texture at every scale.
    for layer, (count, lo, hi) in enumerate(((30, 0.08, 0.2), (150, 0.03, 0.08), (500, 0.01, 0.03),
                                             (900, 0.006, 0.014))):
        for _ in range(count):
            x, y, r = rnd.random(), rnd.random(), rnd.uniform(lo, hi)
            # The finest shapes are dark, white or the complement of the body: strong contrast at every corner.
            col = palette[rnd.randrange(len(palette))] if layer < 3 else \
                (INK, (1, 1, 1), tuple(1 - v for v in ch.body))[rnd.randrange(3)]
            ctx.set_source_rgba(*col, 1.0 if layer else 0.8)
            kind = rnd.randrange(5)
            ctx.save()
            ctx.translate(x, y)
            ctx.rotate(rnd.uniform(0, 2 * math.pi))
            if kind == 0:
                ctx.arc(0, 0, r, 0, 2 * math.pi)
            elif kind == 1:
                _triangle(ctx, [(-r, r * 0.8), (r, r * 0.8), (rnd.uniform(-r, r), -r)])
            elif kind == 2:
                k = rnd.choice((4, 5, 6))
                for i in range(2 * k):
                    a = i * math.pi / k
                    rr = r if i % 2 == 0 else r * 0.45
                    (ctx.move_to if i == 0 else ctx.line_to)(math.cos(a) * rr, math.sin(a) * rr)
                ctx.close_path()
            elif kind == 3:
                ctx.rectangle(-r, -r * 0.35, 2 * r, r * 0.7)
            else:
                ctx.move_to(-r, 0)
                ctx.curve_to(-r * 0.3, -r, r * 0.3, r, r, 0)
                ctx.set_line_width(r * 0.3)
                ctx.stroke()
                ctx.restore()
                continue
            ctx.fill()
            ctx.restore()
    img = to_image(s).convert("RGB")
    # The character with a thick white halo.
    pic = render_character(ch, int(size * 0.5))
    halo = outline(pic, max(4, size // 90))
    pos = (int(size * 0.25), int(size * 0.22))
    base = img.convert("RGBA")
    base.alpha_composite(halo, pos)
    base.alpha_composite(pic, pos)
    s2, c2 = surface(size, size)
    c2.scale(size, size)
    _rounded_rect(c2, 0.2, 0.8, 0.6, 0.14, 0.05)
    _fill_stroke(c2, (1, 1, 1), width=0.008)
    _text(c2, ch.name.upper(), 0.5, 0.9, 0.085, color=darker(ch.second, 0.2))
    base.alpha_composite(to_image(s2))
    return base.convert("RGB")


def background_frame(t, w, h, characters):
    """One frame of the home video: soft coloured bubbles drifting upwards on white, looping every second of t=1."""
    s, ctx = surface(w, h)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    rnd = random.Random(4242)
    for i in range(26):
        c = characters[i % 10]
        col = (c.body, c.second, c.third)[i % 3]
        x0, r = rnd.uniform(0, w), rnd.uniform(w * 0.06, w * 0.2)
        speed = rnd.choice((1, 2))
        phase = rnd.random()
        y = h + r - ((phase + t * speed) % 1.0) * (h + 2 * r)
        x = x0 + math.sin(2 * math.pi * (t * speed + phase)) * w * 0.04
        g = cairo.RadialGradient(x, y, r * 0.1, x, y, r)
        g.add_color_stop_rgba(0, *col, 0.55)
        g.add_color_stop_rgba(1, *col, 0.0)
        ctx.set_source(g)
        ctx.arc(x, y, r, 0, 2 * math.pi)
        ctx.fill()
    s.flush()
    a = np.ndarray((h, s.get_stride() // 4, 4), np.uint8, s.get_data())[:, :w, :]
    return np.ascontiguousarray(a[..., [2, 1, 0]]).tobytes()


def png_bytes(img, optimize=False):
    buf = io.BytesIO()
    img.save(buf, "PNG", optimize=optimize)
    return buf.getvalue()


def jpeg_bytes(img, quality=90):
    buf = io.BytesIO()
    img.save(buf, "JPEG", quality=quality, optimize=True)
    return buf.getvalue()
