// Fonts for the text tests: the Debian font files the text dependencies install, loaded once per test binary.
#pragma once
#include <gtest/gtest.h>

#include "platform/text/text_engine.h"

namespace sw::text::testing_fonts {

inline const char* kRegularPath = "/usr/share/fonts/truetype/quicksand/Quicksand-Regular.ttf";
inline const char* kBoldPath = "/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf";
inline const char* kRoundedPath = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Regular.ttf";

// "Bariol_Bold SDF" (default), "Bariol_Regular SDF" with its bold variant, and "Rounded" without one.
inline TextEngine& engine() {
  static TextEngine* e = [] {
    auto* engine = new TextEngine();
    bool ok = engine->addFontFile("Bariol_Bold SDF", kBoldPath) &&
              engine->addFontFile("Bariol_Regular SDF", kRegularPath) &&
              engine->addFontFile("Rounded", kRoundedPath);
    EXPECT_TRUE(ok) << "install the fonts of scripts/deps/text.txt";
    engine->setBoldVariant("Bariol_Regular SDF", "Bariol_Bold SDF");
    engine->setDefaultFont("Bariol_Bold SDF");
    return engine;
  }();
  return *e;
}

}  // namespace sw::text::testing_fonts
