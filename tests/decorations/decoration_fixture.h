// A scene with the shared state and services, a canvas, and pictures served from memory, on the
// deterministic 60 Hz clock.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "core/shared_object.h"
#include "core/tools.h"
#include "platform/engine/engine.h"
#include "platform/storage/asset_source.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"

namespace sw::decorations::testing {

// Assets from a map; a picture's bytes are its own path, and the decoder makes a 4 x 4 texture of them.
class MemoryAssets : public storage::AssetSource {
 public:
  // The transparent comparator std::less<> lets find take a string_view directly, with no
  // temporary string. A path that was not put in the map reads as nullopt and does not exist.
  std::map<std::string, std::string, std::less<>> files;
  std::optional<std::string> read(std::string_view relative) override {
    auto it = files.find(relative);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  bool exists(std::string_view relative) override { return files.find(relative) != files.end(); }
};

struct DecorationFixture : ::testing::Test {
  static constexpr double kFrame = 1.0 / 60;
  Engine engine;
  // Borrowed: SetUp takes the address before the source moves into storage, and TearDown replaces
  // that source, so the pointer serves only while a test runs.
  MemoryAssets* assets = nullptr;
  Node* canvas = nullptr;

  void SetUp() override {
    core::SharedObject::resetClassState();
    auto source = std::make_unique<MemoryAssets>();
    assets = source.get();
    storage::setAssetSource(std::move(source));
    // Ignores the bytes and reports success, so a test needs no real picture data.
    core::Tools::setImageDecoder([](const std::string&, Texture& t) {
      t.resize(4, 4);
      return true;
    });
    engine.registerScene(0, "page", [this](Scene& s) {
      Node* core = s.createNode("Core");
      core->addComponent<core::SharedObject>();
      core->addComponent<core::Tools>();
      canvas = s.createNode("Canvas");
      canvas->addComponent<ui::RectTransform>();
      canvas->addComponent<ui::Canvas>();
    });
    engine.loadScene(0);
  }
  // The asset source, the decoder and the class state are set through static calls and outlive
  // this fixture, so they are put back for the next test.
  void TearDown() override {
    storage::setAssetSource(nullptr);
    core::Tools::setImageDecoder(nullptr);
    core::SharedObject::resetClassState();
  }

  Scene& scene() { return *engine.activeScene(); }
  void frame() { engine.frame(kFrame); }
  void run(double seconds) {
    // Adding a half rounds to the nearest frame: 0.1 s is 6 frames, even if the division comes out
    // just under 6.
    const int n = int(seconds / kFrame + 0.5);
    for (int i = 0; i < n; ++i) frame();
  }
  static void expectColorNear(Color a, Color b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.r, b.r, tolerance);
    EXPECT_NEAR(a.g, b.g, tolerance);
    EXPECT_NEAR(a.b, b.b, tolerance);
    EXPECT_NEAR(a.a, b.a, tolerance);
  }
};

}  // namespace sw::decorations::testing
