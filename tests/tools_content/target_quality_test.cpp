/*
 * Measures pictures built in memory, so each expected figure follows from how the picture was
 * made. Random blocks give the good case, while a flat grey, a checkerboard and a half-blank
 * picture each spoil a property that the measure has to notice. The random pictures come from a
 * seeded generator: equal seeds give equal pictures, and the thresholds meet the same input on
 * each run. Grey conversion and picture distance are checked against values worked out by hand.
 */
#include "content/target_quality.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace sw::content {
namespace {

// `pixel` is a plain function pointer, so only a lambda without captures fits. `state` carries
// over from pixel to pixel in row order.
GreyImage make(int w, int h, uint8_t (*pixel)(int x, int y, uint32_t& state)) {
  GreyImage g{w, h, std::vector<uint8_t>(size_t(w) * size_t(h))};
  uint32_t state = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g.pixels[size_t(y) * size_t(w) + size_t(x)] = pixel(x, y, state);
  return g;
}

// Random black and white blocks of 4x4 pixels: strong corners everywhere, each neighbourhood its own.
GreyImage blocks(uint32_t seed) {
  GreyImage g{400, 400, std::vector<uint8_t>(400 * 400)};
  uint32_t s = seed;
  std::vector<uint8_t> cells(100 * 100);
  for (auto& c : cells) {
    // Unsigned arithmetic wraps at 32 bits, which is the generator's modulus. The low bits of such
    // a generator repeat after short periods, so the colour is taken from bit 24.
    s = s * 1664525u + 1013904223u;
    c = (s >> 24) & 1 ? 230 : 20;
  }
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x)
      g.pixels[size_t(y) * 400 + size_t(x)] = cells[size_t(y / 4) * 100 + size_t(x / 4)];
  return g;
}

TEST(TargetQuality, RandomBlocksPassEveryThreshold) {
  TargetQuality q = measureTarget(blocks(7));
  EXPECT_GT(q.corners, 1000);
  EXPECT_DOUBLE_EQ(q.spread, 1.0);
  EXPECT_GT(q.uniqueness, 0.9);
  EXPECT_TRUE(qualityFailures(q).empty());
}

TEST(TargetQuality, FlatPictureHasNoCorners) {
  TargetQuality q = measureTarget(make(300, 300, [](int, int, uint32_t&) -> uint8_t { return 128; }));
  EXPECT_EQ(q.corners, 0);
  auto failures = qualityFailures(q);
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_NE(failures[0].find("only 0 strong corners"), std::string::npos);
}

TEST(TargetQuality, CheckerboardIsStrongButRepeats) {
  TargetQuality q = measureTarget(make(
      384, 384, [](int x, int y, uint32_t&) -> uint8_t { return ((x / 24) + (y / 24)) % 2 ? 230 : 20; }));
  // 384 / 24 = 16 squares a side, which meet at 15 x 15 = 225 inner corners.
  EXPECT_GT(q.corners, 150);
  EXPECT_LT(q.uniqueness, 0.1);
  auto failures = qualityFailures(q);
  ASSERT_FALSE(failures.empty());
  EXPECT_NE(failures.back().find("repeating pattern"), std::string::npos);
}

TEST(TargetQuality, CornersInOneHalfOnlyDoNotSpread) {
  GreyImage g = blocks(3);
  for (int y = 0; y < g.height; ++y)
    for (int x = g.width / 2; x < g.width; ++x) g.pixels[size_t(y) * size_t(g.width) + size_t(x)] = 128;
  TargetQuality q = measureTarget(g);
  EXPECT_LE(q.spread, 0.5);
  EXPECT_GE(q.spread, 0.4);
}

TEST(TargetQuality, GreyConversionAveragesDownToTheTrackingSize) {
  // 960x4 red pixels: a factor of 2, Rec. 601 red weight 0.299 * 200 = 59.8.
  std::vector<uint8_t> rgba(960 * 4 * 4, 0);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 200, rgba[i + 3] = 255;
  GreyImage g = toGrey(960, 4, rgba, 480);
  EXPECT_EQ(g.width, 480);
  EXPECT_EQ(g.height, 2);
  // 59.8 must round to 60; cutting off the fraction would give 59.
  EXPECT_EQ(g.at(100, 1), 60);
}

TEST(TargetQuality, DistanceTellsTwinsFromStrangers) {
  EXPECT_DOUBLE_EQ(pictureDistance(blocks(1), blocks(1)), 0.0);
  EXPECT_GT(pictureDistance(blocks(1), blocks(2)), kMinTargetDistance);
  GreyImage dark = make(64, 64, [](int, int, uint32_t&) -> uint8_t { return 10; });
  GreyImage light = make(64, 64, [](int, int, uint32_t&) -> uint8_t { return 250; });
  // The distance is in grey levels, 250 - 10, not scaled to 1.
  EXPECT_DOUBLE_EQ(pictureDistance(dark, light), 240.0);
}

}  // namespace
}  // namespace sw::content
