// A page shown on a screen that changes shape (a window resized, a tablet turned) is laid out again: once
// settled, every element sits where it would on a page built at the new size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "core/shared_object.h"
#include "platform/engine/engine.h"
#include "platform/engine/node.h"
#include "platform/input/input_system.h"
#include "platform/storage/storage.h"
#include "platform/storage/temp_folder.h"
#include "platform/ui/ui_layout.h"
#include "scenes/page_shape.h"
#include "scenes/scenes.h"

namespace sw::scenes {
namespace {

struct Box {
  float left, top, right, bottom;
};

// Every drawn element's box on the screen, in pixels, by its path (repeated paths numbered).
std::map<std::string, Box> boxes(Engine& engine) {
  std::map<std::string, Box> out;
  for (const ui::UiElement& e : ui::elementsInDrawOrder(*engine.activeScene())) {
    const Node& n = e.graphic->node();
    Vec2 a = e.canvas->worldToScreen(e.world.transformPoint({e.rect.x, e.rect.y, 0}));
    Vec2 b = e.canvas->worldToScreen(
        e.world.transformPoint({e.rect.x + e.rect.width, e.rect.y + e.rect.height, 0}));
    std::string key = n.path();
    for (int i = 2; out.count(key); ++i) key = n.path() + "#" + std::to_string(i);
    out[key] = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }
  return out;
}

struct PageRun {
  int scene;
  std::function<void()> set;
};

struct Shown {
  std::map<std::string, Box> boxes;
  int rebuilds = 0;
};

// Just before a scene switch, the engine's generator starts again from its first number, so that a page built
// again draws the numbers (its shapes' rhythms, its bubbles) a page built first in a fresh engine draws.
struct FreshNumbersForEachPage : System {
  Engine& engine;
  explicit FreshNumbersForEachPage(Engine& e) : engine(e) {}
  void onPhase(FramePhase phase, float) override {
    if (phase == FramePhase::EndOfFrame && engine.sceneSwitchPending())
      engine.random().reseed(EngineConfig{}.seed);
  }
};

// The page built at w0 x h0, then (its screen turned or resized to w1 x h1) run until it is built again, and
// four seconds more (its intro done): as long as a page built at w1 x h1 from the start runs.
Shown shown(const PageRun& run, int w0, int h0, int w1, int h1) {
  core::SharedObject::resetClassState();
  resetApplicationState();
  run.set();
  Engine engine;
  auto& input = input::InputSystem::of(engine);
  input.setScreenSize(w0, h0);
  registerAll(engine);
  engine.addSystem(std::make_unique<FreshNumbersForEachPage>(engine));
  engine.loadScene(run.scene);
  auto& watch = PageShapeWatch::of(engine);
  if (w0 != w1 || h0 != h1) {
    for (int i = 0; i < 60; ++i) engine.frame(1.0 / 60);
    input.setScreenSize(w1, h1);
    for (int i = 0; i < 60 && watch.rebuilds() == 0; ++i) engine.frame(1.0 / 60);
  }
  for (int i = 0; i < 240; ++i) engine.frame(1.0 / 60);
  return {boxes(engine), watch.rebuilds()};
}

TEST(Relayout, APageTurnedOrResizedSitsAsOneBuiltAtTheNewSize) {
  std::string pack = std::string(STORYWALL_BINARY_DIR) + "/streaming";
  if (!storage::exists(pack + "/json/titles.json")) GTEST_SKIP() << "no content pack in " << pack;
  test::TempFolder data;
  storage::setStreamingAssetsPath(pack);
  storage::setPersistentDataPath(data.path());
  // Pictures taken at the next frame whatever the wait, as in a headless run: the same frames every time.
  decodePicturesInBackground(true);
  auto one = [] {
    core::SharedObject::setCharacterNumber(1);
    core::SharedObject::setCurrentCharacterId(3);
    core::SharedObject::setCurrentTargetId(3);
    core::SharedObject::setCurrentAssetId(3);
  };
  const std::map<std::string, PageRun> pages = {
      {"home", {kHome, one}}, {"scan", {kScan, one}}, {"choice", {kChoice, one}}};
  // From a tall phone to a tablet's shape, and from a tablet to a taller phone.
  const int sizes[][4] = {{540, 960, 768, 1024}, {768, 1024, 540, 1260}};
  for (const auto& [name, run] : pages) {
    for (const auto& s : sizes) {
      SCOPED_TRACE(name + " " + std::to_string(s[0]) + "x" + std::to_string(s[1]) + " to " +
                   std::to_string(s[2]) + "x" + std::to_string(s[3]));
      Shown turned = shown(run, s[0], s[1], s[2], s[3]);
      Shown built = shown(run, s[2], s[3], s[2], s[3]);
      EXPECT_EQ(turned.rebuilds, 1);
      EXPECT_EQ(built.rebuilds, 0);
      std::ostringstream off;
      int n = 0;
      for (const auto& [path, want] : built.boxes) {
        auto it = turned.boxes.find(path);
        if (it == turned.boxes.end()) continue;
        const Box& got = it->second;
        const float d = std::max({std::fabs(got.left - want.left), std::fabs(got.top - want.top),
                                  std::fabs(got.right - want.right), std::fabs(got.bottom - want.bottom)});
        if (d > 1) {
          ++n;
          off << "  " << path << ": " << got.left << "," << got.top << " " << got.right << "," << got.bottom
              << " built there: " << want.left << "," << want.top << " " << want.right << "," << want.bottom
              << "\n";
        }
      }
      EXPECT_EQ(n, 0) << off.str();
      EXPECT_EQ(turned.boxes.size(), built.boxes.size());
    }
  }
  // A page telling a story keeps it (and its layout) until the next page.
  for (int page : {kReading, kListening}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(shown({page, one}, 540, 960, 768, 1024).rebuilds, 0);
  }
  core::SharedObject::resetClassState();
  storage::useDefaultFolders();
}

}  // namespace
}  // namespace sw::scenes
