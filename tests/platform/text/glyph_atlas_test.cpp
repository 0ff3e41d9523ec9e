/*
 * Packs many small pictures into one atlas and checks that regions handed out early still point at
 * the right texels after the texture has grown. Pixels are compared only after the last add,
 * against the final texture. The limits are covered too: an oversized picture and an empty one.
 */
#include "platform/text/glyph_atlas.h"

#include <gtest/gtest.h>

#include <vector>

namespace sw::text {
namespace {

// A texel takes four bytes, with the alpha last.
uint8_t alphaAt(const Texture& t, int x, int y) { return t.pixels()[(size_t(y) * t.width() + x) * 4 + 3]; }

TEST(GlyphAtlas, GrowingKeepsEveryPictureAtItsTexels) {
  GlyphAtlas atlas;
  std::vector<AtlasRegion> regions;
  std::vector<uint8_t> picture(40 * 30);
  // Enough 40x30 pictures to force several doublings; each one is filled with its own value.
  for (int k = 0; k < 200; ++k) {
    // The values run from 1 to 200, so each picture is unique and none equals the 0 of the
    // padding.
    std::fill(picture.begin(), picture.end(), uint8_t(k + 1));
    auto region = atlas.add(40, 30, picture.data(), 40);
    ASSERT_TRUE(region) << k;
    regions.push_back(*region);
  }
  const Texture& t = *atlas.texture();
  EXPECT_GT(t.width() * t.height(), GlyphAtlas::kInitialSize * GlyphAtlas::kInitialSize);
  for (size_t k = 0; k < regions.size(); ++k) {
    const AtlasRegion& r = regions[k];
    EXPECT_EQ(alphaAt(t, r.x, r.y), uint8_t(k + 1));
    EXPECT_EQ(alphaAt(t, r.x + r.width - 1, r.y + r.height - 1), uint8_t(k + 1));
    // The padding around a picture stays empty.
    EXPECT_EQ(alphaAt(t, r.x - 1, r.y), 0);
  }
}

TEST(GlyphAtlas, RefusesPicturesLargerThanTheMaximum) {
  GlyphAtlas atlas;
  std::vector<uint8_t> row(GlyphAtlas::kMaxSize + 1);
  // One side over the maximum is enough for a refusal, even at a height of 1.
  EXPECT_FALSE(atlas.add(GlyphAtlas::kMaxSize + 1, 1, row.data(), int(row.size())));
  EXPECT_TRUE(atlas.add(0, 0, nullptr, 0));
}

}  // namespace
}  // namespace sw::text
