#include "platform/text/distance_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace sw::text {
namespace {

// A disc with anti-aliased coverage (16 x 16 samples per texel); the field must give its true signed
// distance.
TEST(DistanceField, MatchesTheSignedDistanceToADisc) {
  const int size = 40, spread = 6;
  const float cx = 20.3f, cy = 19.6f, radius = 12.5f;
  std::vector<uint8_t> coverage(size_t(size) * size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int inside = 0;
      for (int sy = 0; sy < 16; ++sy) {
        for (int sx = 0; sx < 16; ++sx) {
          float px = float(x) + (float(sx) + 0.5f) / 16, py = float(y) + (float(sy) + 0.5f) / 16;
          inside += std::hypot(px - cx, py - cy) <= radius;
        }
      }
      coverage[size_t(y) * size + size_t(x)] = uint8_t(std::lround(inside * 255.0 / 256.0));
    }
  }
  std::vector<uint8_t> field = distanceField(coverage.data(), size, size, size, spread);
  const int w = size + 2 * spread;
  ASSERT_EQ(field.size(), size_t(w) * w);
  const float perTexel = 127.0f / spread;
  float worst = 0;
  for (int y = 0; y < w; ++y) {
    for (int x = 0; x < w; ++x) {
      // Texel centres, in the coverage picture's coordinates.
      float d = std::hypot(float(x - spread) + 0.5f - cx, float(y - spread) + 0.5f - cy) - radius;
      if (std::abs(d) > spread - 1) continue;
      float expected = 128.0f - d * perTexel;
      worst = std::max(worst, std::abs(float(field[size_t(y) * w + size_t(x)]) - expected));
    }
  }
  // Within about half a texel of distance everywhere in the band around the outline.
  EXPECT_LT(worst, 0.6f * perTexel);
  // Far inside and far outside saturate.
  EXPECT_EQ(field[size_t(spread + 20) * w + size_t(spread + 20)], 255);
  EXPECT_EQ(field[0], 0);
}

TEST(DistanceField, EmptyAndBlankPicturesGiveAnOutsideField) {
  std::vector<uint8_t> blank(9, 0);
  std::vector<uint8_t> field = distanceField(blank.data(), 3, 3, 3, 2);
  ASSERT_EQ(field.size(), 49u);
  EXPECT_TRUE(std::all_of(field.begin(), field.end(), [](uint8_t v) { return v == 0; }));
  EXPECT_EQ(distanceField(nullptr, 0, 0, 0, 2).size(), 16u);
}

}  // namespace
}  // namespace sw::text
