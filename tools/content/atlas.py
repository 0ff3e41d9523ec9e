"""Sprite-sheet atlases in the JSON-hash layout: frames trimmed to their opaque pixels, packed with a maxrects
packer (best short side fit, 90-degree clockwise rotation allowed), spread over as many pages as needed."""
import json

import numpy as np
from PIL import Image


def trim(img):
    """The opaque bounding box of a frame, or the whole frame when it is empty."""
    a = np.asarray(img)[..., 3]
    ys, xs = np.nonzero(a)
    if len(xs) == 0:
        return 0, 0, img.width, img.height
    return int(xs.min()), int(ys.min()), int(xs.max()) + 1, int(ys.max()) + 1


class MaxRects:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.free = [(0, 0, w, h)]

    def find(self, w, h, allow_rotate):
        best = None
        for fx, fy, fw, fh in self.free:
            for rw, rh, rot in ((w, h, False), (h, w, True)) if allow_rotate else ((w, h, False),):
                if rw <= fw and rh <= fh:
                    short = min(fw - rw, fh - rh)
                    long_ = max(fw - rw, fh - rh)
                    key = (short, long_, fy, fx, rot)
                    if best is None or key < best[0]:
                        best = (key, (fx, fy, rw, rh, rot))
        return best[1] if best else None

    def place(self, x, y, w, h):
        out = []
        for fx, fy, fw, fh in self.free:
            if x >= fx + fw or x + w <= fx or y >= fy + fh or y + h <= fy:
                out.append((fx, fy, fw, fh))
                continue
            if x > fx:
                out.append((fx, fy, x - fx, fh))
            if x + w < fx + fw:
                out.append((x + w, fy, fx + fw - x - w, fh))
            if y > fy:
                out.append((fx, fy, fw, y - fy))
            if y + h < fy + fh:
                out.append((fx, y + h, fw, fy + fh - y - h))
        # Drop free rectangles contained in another one.
        pruned = []
        for i, a in enumerate(out):
            contained = False
            for j, b in enumerate(out):
                if i != j and a[0] >= b[0] and a[1] >= b[1] and a[0] + a[2] <= b[0] + b[2] and \
                        a[1] + a[3] <= b[1] + b[3] and (a != b or i > j):
                    contained = True
                    break
            if not contained:
                pruned.append(a)
        self.free = pruned


def pack(frames, page_size=1024, padding=2):
    """frames: list of (name, RGBA image) in frame order. Returns pages: list of lists of placements
    (name, img, trim box, x, y, rotated)."""
    items = []
    for name, img in frames:
        box = trim(img)
        items.append((name, img, box))
    pages = []
    pending = list(items)
    while pending:
        bins = MaxRects(page_size, page_size)
        placed, rest = [], []
        for name, img, box in pending:
            w, h = box[2] - box[0] + padding, box[3] - box[1] + padding
            spot = bins.find(w, h, allow_rotate=True)
            if spot is None:
                rest.append((name, img, box))
                continue
            x, y, rw, rh, rot = spot
            bins.place(x, y, rw, rh)
            placed.append((name, img, box, x, y, rot))
        if not placed:
            raise ValueError("a frame is larger than an atlas page")
        pages.append(placed)
        pending = rest
    return pages


def render_page(placed, image_name, page_size):
    """The atlas image and its JSON-hash description; the image is cropped to the used area."""
    used_w = max(x + ((b[3] - b[1]) if rot else (b[2] - b[0])) for _, _, b, x, _, rot in placed)
    used_h = max(y + ((b[2] - b[0]) if rot else (b[3] - b[1])) for _, _, b, _, y, rot in placed)
    aw, ah = min(page_size, used_w), min(page_size, used_h)
    atlas = Image.new("RGBA", (aw, ah), (0, 0, 0, 0))
    frames = {}
    for name, img, box, x, y, rot in placed:
        sprite = img.crop(box)
        w, h = sprite.size
        if rot:
            # Stored turned a quarter clockwise: the sprite's left column becomes the atlas region's top row.
            sprite = sprite.transpose(Image.Transpose.ROTATE_270)
        atlas.paste(sprite, (x, y))
        frames[name] = {
            "frame": {"x": x, "y": y, "w": w, "h": h},
            "rotated": bool(rot),
            "trimmed": (w, h) != img.size,
            "spriteSourceSize": {"x": box[0], "y": box[1], "w": w, "h": h},
            "sourceSize": {"w": img.width, "h": img.height},
        }
    meta = {"app": "storywall content pipeline", "version": "1.0", "image": image_name, "format": "RGBA8888",
            "size": {"w": aw, "h": ah}, "scale": "1"}
    return atlas, json.dumps({"frames": frames, "meta": meta}, ensure_ascii=False, indent=1)
