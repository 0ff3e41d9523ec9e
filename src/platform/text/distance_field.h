// Signed distance fields from anti-aliased coverage pictures (the glyph atlas stores glyphs this way).
#pragma once
#include <cstdint>
#include <vector>

namespace sw::text {

// Turns a width x height coverage picture (0 = outside, 255 = inside; `pitch` bytes per row, row 0 on top)
// into a distance field `spread` texels larger on every side: 128 on the outline, rising inwards by
// 127/spread per texel and falling outwards alike, clamped to 0..255. The result has (width + 2 spread) x
// (height + 2 spread) bytes.
std::vector<uint8_t> distanceField(const uint8_t* coverage, int width, int height, int pitch, int spread);

}  // namespace sw::text
