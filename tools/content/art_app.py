"""The application's icon (desktop entry, window): two wallpaper characters peeking out of a round pastel
blob with the thick dark outline of the look. Made at 512 pixels and scaled down for the window and the web page's launcher."""
import math
import os

from PIL import Image

import art
from art import INK, surface, to_image, _fill_stroke

# 512 and 192 for the web build's app manifest (an installed page's launcher and splash icons).
ICON_SIZES = (512, 256, 192, 64)
# The two heroes on the icon: Léon the lion in front, Oscar the whale behind him.
FRONT, BACK = 0, 7


def icon_path(size):
    return f"icons/storywall-{size}.png"


def _blob_path(ctx):
    """The icon's round, gently irregular outline in the unit square."""
    steps = 180
    for i in range(steps + 1):
        a = 2 * math.pi * i / steps
        r = 0.44 * (1 + 0.035 * math.sin(3 * a + 0.7) + 0.02 * math.sin(5 * a + 2.1))
        x, y = 0.5 + r * math.cos(a), 0.5 + r * math.sin(a)
        if i == 0:
            ctx.move_to(x, y)
        else:
            ctx.line_to(x, y)
    ctx.close_path()


def _backdrop(size, colour):
    s, ctx = surface(size, size)
    ctx.scale(size, size)
    _blob_path(ctx)
    _fill_stroke(ctx, colour, width=0.045)
    return to_image(s)


def icon(characters, size=256):
    front, back = characters[FRONT], characters[BACK]
    big = size * 2
    img = _backdrop(big, art.lighter(back.body, 0.6))
    behind = art.render_head(back, int(big * 0.46))
    img.alpha_composite(behind, (int(big * 0.47), int(big * 0.14)))
    ahead = art.render_head(front, int(big * 0.62))
    img.alpha_composite(ahead, (int(big * 0.12), int(big * 0.30)))
    # Heads poking past the rim are clipped to the blob, so the outline stays whole at small sizes.
    mask = _backdrop(big, (1, 1, 1)).getchannel("A")
    clipped = Image.new("RGBA", img.size, (0, 0, 0, 0))
    clipped.paste(img, (0, 0), mask)
    rim = _rim(big)
    clipped.alpha_composite(rim)
    return clipped.resize((size, size), Image.LANCZOS)


def _rim(size):
    s, ctx = surface(size, size)
    ctx.scale(size, size)
    _blob_path(ctx)
    ctx.set_source_rgb(*INK)
    ctx.set_line_width(0.045)
    ctx.stroke()
    return to_image(s)


def build(ctx, pool):
    """The step's work: the icon at every size the desktop and the window use."""
    big = icon(ctx.characters, max(ICON_SIZES))
    outs = []
    for size in ICON_SIZES:
        img = big if size == big.width else big.resize((size, size), Image.LANCZOS)
        rel = icon_path(size)
        path = ctx.path(rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(art.png_bytes(img))
        outs.append(rel)
    return outs
