// The reading page drawn off-screen with the pack's story 12 and the sound blobs held behind its lines: every
// letter keeps a contrast of at least 4.5:1 against what touches it, by day with the darkest theme colour and
// by night with the lightest, in the three text modes, at a small and a large screen. The page is drawn twice
// with nothing moving, the text in its own colour and then in magenta: where the two differ lies ink, and how
// much they differ gives each pixel's ink coverage, so that the colour under the letter's edge can be told
// from the letter itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/shared_object.h"
#include "core/story_geometry.h"
#include "core/tools.h"
#include "platform/audio/audio_mixer.h"
#include "platform/engine/engine.h"
#include "platform/input/input_system.h"
#include "platform/render/renderer.h"
#include "platform/render/window.h"
#include "platform/storage/storage.h"
#include "platform/text/text_engine.h"
#include "platform/tween/tween.h"
#include "platform/ui/scroll_view.h"
#include "reading/lecture_page_controller.h"
#include "reading/text_controler.h"
#include "scenes/reading_scene.h"

namespace sw::reading {
namespace {

namespace fs = std::filesystem;

double channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double luminance(double r, double g, double b) {
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}
double contrast(double la, double lb) { return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05); }

struct Case {
  int width, height;
  bool night;
  const char* settings;  // the parents' settings file, or none
};

struct Measured {
  double worst = 100;
  long edgePixels = 0;
  long lowPixels = 0;
  long inkPixels = 0;
};

// The page of a case drawn twice; the contrast of the ink with the colour right around every stroke.
Measured measure(const Case& c, const fs::path& dataDir) {
  fs::remove_all(dataDir);
  fs::create_directories(dataDir);
  if (c.settings) std::ofstream(dataDir / "parentSettings.json") << c.settings;
  storage::setPersistentDataPath(dataDir.string());
  core::SharedObject::resetClassState();
  render::Window window({.width = c.width, .height = c.height, .offscreen = true});
  EXPECT_TRUE(window.ok()) << window.error();
  Engine engine;
  input::InputSystem::of(engine).setScreenSize(c.width, c.height);
  audio::installAudioMixer(engine);
  engine.registerScene(3, "reading", scenes::buildReading);

  // The theme whose blobs stand closest to the ink: the darkest colour by day, the lightest by night.
  core::SharedObject::setCurrentAssetId(12);
  core::SharedObject::setThemeColorId(0);
  engine.loadScene(3);
  engine.frame(1.0 / 60);
  const auto& colors = core::SharedObject::Instance()->getColors();
  int pick = 0;
  auto lum = [&](int i) { return luminance(colors[i].color.r, colors[i].color.g, colors[i].color.b); };
  for (int i = 1; i < int(colors.size()); ++i)
    if (c.night ? lum(i) > lum(pick) : lum(i) < lum(pick)) pick = i;
  core::SharedObject::setThemeColorId(pick);
  core::SharedObject::setCurrentTargetId(pick % 10);
  engine.loadScene(3);
  for (int i = 0; i < 90; ++i) engine.frame(1.0 / 60);
  Scene& scene = *engine.activeScene();
  auto* page = scene.find("LecturePageController")->getComponent<LecturePageController>();
  if (c.night) page->lightSetting->onClick();
  for (int i = 0; i < 90; ++i) engine.frame(1.0 / 60);
  TextControler* panel = page->panel.get();
  EXPECT_TRUE(panel->built());

  // A third of the way down, each blob held still behind a line of the window, at its own place along it.
  scene.find("Canvas/scroll")->getComponent<ui::ScrollView>()->setVerticalNormalizedPosition(0.66f);
  for (int i = 0; i < 40; ++i) engine.frame(1.0 / 60);
  panel->setEnabled(false);
  const float halfHeight = 1536.0f * float(c.height) / float(c.width) / 2;
  const float windowTop = core::story::textWindowTop(halfHeight) - core::story::kTextWindowFade;
  const Mat4 toWorld = panel->textRenderer->node().worldMatrix();
  std::vector<float> lineYs;
  for (const text::LineInfo& line : panel->textRenderer->layout()->lines) {
    const float y = toWorld.transformPoint({0, 0.5f * (line.ascender + line.descender), 0}).y;
    if (line.visible && line.characterCount > 0 && y < windowTop - 60 && y > 60 - halfHeight)
      lineYs.push_back(y);
  }
  EXPECT_GE(lineYs.size(), 4u);
  int k = 0;
  for (auto& blob : panel->metaballElements) {
    if (!blob || lineYs.empty()) continue;
    tweens(scene).killTarget(&blob->node());
    blob->pause();
    const float y = lineYs[size_t(k) * 3 % lineYs.size()];
    blob->node().setWorldPosition({-450.0f + 300.0f * float(k % 4), y, 0});
    blob->node().setLocalScale({5, 5, 1});
    ++k;
  }
  EXPECT_GE(k, 3);

  auto* renderer = engine.addSystem(std::make_unique<render::Renderer>(window));
  engine.frame(0);
  const auto inked = renderer->readFrame();
  const Color ink = panel->textRenderer->color;
  // A marker far from the ink in red and blue: magenta for dark ink, green for light ink.
  const Color marker = luminance(ink.r, ink.g, ink.b) < 0.5 ? Color{1, 0, 1, 1} : Color{0, 1, 0, 1};
  for (ui::Text* label : {panel->textRenderer.get(), panel->title.get()})
    label->color = marker.withAlpha(ink.a);
  engine.frame(0);
  const auto marked = renderer->readFrame();
  if (inked.width != c.width || marked.width != c.width) return {};
  const std::string dir = std::string(STORYWALL_BINARY_DIR) + "/render-shots";
  fs::create_directories(dir);
  renderer->screenshot(dir + "/reading_contrast_" + std::to_string(c.width) + "x" + std::to_string(c.height) +
                       (c.night ? "_night" : "_day") + ".png");

  // Ink coverage per pixel, from how far the magenta moved red and blue.
  const int w = c.width, h = c.height;
  std::vector<float> cover(size_t(w) * h, 0);
  const double dr = marker.r - ink.r, db = marker.b - ink.b;
  for (size_t i = 0; i < cover.size(); ++i) {
    const uint8_t* a = &inked.rgba[i * 4];
    const uint8_t* b = &marked.rgba[i * 4];
    const double moved = ((b[0] - a[0]) * dr + (b[2] - a[2]) * db) / (255.0 * (dr * dr + db * db));
    cover[i] = float(std::clamp(moved, 0.0, 1.0));
  }
  // Rows below the window's fade and above the screen's last rows (pixels from the top).
  const float unitsPerPixel = 1536.0f / float(w);
  const int firstRow = int((halfHeight - windowTop) / unitsPerPixel) + 2;
  const double inkLum = luminance(ink.r, ink.g, ink.b);
  Measured m;
  for (int y = firstRow; y < h - 2; ++y)
    for (int x = 2; x < w - 2; ++x) {
      const float a = cover[size_t(y) * w + x];
      if (a >= 0.5f) ++m.inkPixels;
      if (a >= 0.5f) continue;
      // Within two pixels of a stroke.
      bool nearStroke = false;
      for (int dy = -2; dy <= 2 && !nearStroke; ++dy)
        for (int dx = -2; dx <= 2 && !nearStroke; ++dx)
          nearStroke = cover[size_t(y + dy) * w + x + dx] >= 0.5f;
      if (!nearStroke) continue;
      // The colour under the ink at this pixel.
      const uint8_t* p = &inked.rgba[(size_t(y) * w + x) * 4];
      double under[3];
      const double inkRgb[3] = {ink.r, ink.g, ink.b};
      for (int ch = 0; ch < 3; ++ch)
        under[ch] = std::clamp((p[ch] / 255.0 - a * inkRgb[ch]) / (1 - a), 0.0, 1.0);
      const double ratio = contrast(inkLum, luminance(under[0], under[1], under[2]));
      ++m.edgePixels;
      if (ratio < 4.5 && m.lowPixels++ < 8)
        std::printf("  low %.2f at %d %d cover %.2f rgb %d %d %d\n", ratio, x, y, a, p[0], p[1], p[2]);
      m.worst = std::min(m.worst, ratio);
    }
  return m;
}

TEST(ReadingPageRender, LettersKeepTheirContrastOverTheBlobsBehindThem) {
  const std::string pack = std::string(STORYWALL_BINARY_DIR) + "/streaming";
  if (!fs::exists(pack + "/json/12.json")) GTEST_SKIP() << "no content pack in " << pack;
  storage::setStreamingAssetsPath(pack);
  text::TextEngine::shared().loadFontTableFromStreamingAssets();
  core::Tools::setAudioDecoder([](const std::string&, const std::string& name) {
    return audio::AudioClip::fromSamples(std::vector<int16_t>(441, 0), 44100, 1, name);
  });
  const fs::path dataDir = fs::temp_directory_path() / ("storywall-contrast-" + std::to_string(::getpid()));
  const char* large = R"({"version": 1, "sleepTimerMinutes": -1, "textSize": "large", "font": "default"})";
  const char* dyslexic =
      R"({"version": 1, "sleepTimerMinutes": -1, "textSize": "normal", "font": "dyslexic"})";
  const Case cases[] = {
      {540, 960, false, nullptr}, {540, 960, true, nullptr},     {540, 960, false, large},
      {540, 960, true, dyslexic}, {1080, 1920, false, dyslexic}, {768, 1024, true, large},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << (c.night ? " night " : " day ")
                                      << (c.settings ? c.settings : "normal text"));
    const Measured m = measure(c, dataDir);
    std::printf("%dx%d %s %s: %ld ink pixels, %ld edge pixels, worst contrast %.2f, %ld under 4.5\n", c.width,
                c.height, c.night ? "night" : "day", c.settings ? c.settings : "normal", m.inkPixels,
                m.edgePixels, m.worst, m.lowPixels);
    EXPECT_GT(m.inkPixels, 2000);
    EXPECT_GT(m.edgePixels, m.inkPixels / 2);
    EXPECT_GE(m.worst, 4.5);
  }
  core::Tools::setAudioDecoder(nullptr);
  core::SharedObject::resetClassState();
  fs::remove_all(dataDir);
}

}  // namespace
}  // namespace sw::reading
