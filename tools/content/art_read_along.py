"""Pictures of the read-along: the soft band laid behind each line of the sentence being read, and the
stroke under the word being spoken.

White (the page tints it with the theme colour): a rounded band whose edge fades over a few pixels, so that
stretched to a line of any length it reads as a highlighter's stroke, not as a box.
"""
import numpy as np
from PIL import Image

BAND = "textures/ui/reading/highlight.png"
WORD_MARK = "textures/ui/reading/wordMark.png"


def band(width, height, feather):
    """A rounded rectangle (radius half the height) in white; alpha falls from 1 to 0 across `feather`
    pixels at its edge."""
    ys, xs = np.mgrid[0:height, 0:width].astype(np.float32) + 0.5
    r = height / 2 - 1
    # Distance to the segment between the two half circles' centres, less the radius: <0 inside.
    cx = np.clip(xs, r + 1, width - r - 1)
    d = np.hypot(xs - cx, ys - height / 2) - (r - feather)
    t = np.clip(1 - d / feather, 0, 1)
    alpha = t * t * (3 - 2 * t)
    rgba = np.zeros((height, width, 4), np.uint8)
    rgba[..., :3] = 255
    rgba[..., 3] = np.round(alpha * 255).astype(np.uint8)
    return Image.fromarray(rgba, "RGBA")


def pictures():
    # The word's stroke is short and thin: its ends stay round when stretched under a word of a few letters.
    return {BAND: band(512, 96, 10), WORD_MARK: band(96, 24, 2)}
