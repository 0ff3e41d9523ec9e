// The read-along's colours over the whole colour table, on the reading page's day and night sheets: the
// sentence band is seen on the sheet, the ink on it stays easy to read, the word's mark stands out.
#include "core/read_along_colors.h"

#include <gtest/gtest.h>

#include "core/palette.h"
#include "core/shared_object.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"

namespace sw::core {
namespace {

TEST(ReadAlongColorsTest, EveryThemeColourDayAndNightKeepsTheBandTheInkAndTheMarkApart) {
  SharedObject::resetClassState();
  Engine engine;
  SharedObject* shared = nullptr;
  engine.registerScene(0, "a", [&](Scene& s) { shared = s.createNode("o")->addComponent<SharedObject>(); });
  engine.loadScene(0);
  ASSERT_TRUE(shared);
  struct Sheet {
    const char* name;
    Color sheet, ink;
  };
  // The reading page's sheet and ink by day, and its "nightMarieLouise" sheet under white ink at night.
  const Sheet sheets[] = {
      {"day", Color::white(), SharedObject::hexToRgb(palette::kInk)},
      {"paper", Color{254 / 255.f, 254 / 255.f, 1, 1}, SharedObject::hexToRgb(palette::kInk)},
      {"night", SharedObject::hexToRgb("0b0b0bff"), Color::white()}};
  float lowestBand = 100, lowestMark = 100, lowestInk = 100;
  for (const Sheet& s : sheets) {
    for (const auto& entry : shared->getColors()) {
      const ReadAlongColors c = readAlongColors(entry.color, s.sheet, s.ink);
      const float band = contrastRatio(c.band, s.sheet), ink = contrastRatio(s.ink, c.band);
      const float mark = contrastRatio(c.mark, s.sheet);
      EXPECT_GE(band, 1.3f) << s.name;
      EXPECT_GE(ink, 7.0f) << s.name;
      EXPECT_GE(mark, 3.0f) << s.name;
      // The mark also stands apart from the band it lies on.
      EXPECT_GE(contrastRatio(c.mark, c.band), 1.8f) << s.name;
      EXPECT_EQ(c.band.a, 1);
      EXPECT_EQ(c.mark.a, 1);
      lowestBand = std::min(lowestBand, band);
      lowestMark = std::min(lowestMark, mark);
      lowestInk = std::min(lowestInk, ink);
    }
  }
  std::printf("lowest over the table: band %.2f, ink on band %.2f, mark %.2f\n", lowestBand, lowestInk,
              lowestMark);
}

TEST(ReadAlongColorsTest, AShadeKeepsTheHueAndReachesTheLuminanceAsked) {
  const Color green = SharedObject::hexToRgb("4caf50ff");
  for (float l : {0.02f, 0.2f, 0.5f, 0.9f}) {
    const Color c = shadeToLuminance(green, l);
    EXPECT_NEAR(relativeLuminance(c), l, 1e-3) << l;
    // Green stays the strongest channel whether darkened or lightened.
    EXPECT_GT(c.g, c.r) << l;
    EXPECT_GT(c.g, c.b) << l;
  }
  EXPECT_NEAR(contrastRatio(Color::white(), Color{0, 0, 0, 1}), 21, 1e-3);
}

}  // namespace
}  // namespace sw::core
