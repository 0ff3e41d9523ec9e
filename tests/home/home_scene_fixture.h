// The real home scene on the deterministic 60 Hz clock: the pack the build made, a fresh data folder, the
// browser recording the addresses it is asked to open, pointer input through the UI router.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/persisted_records.h"
#include "core/settings.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "home/captcha_screen.h"
#include "platform/audio/audio_mixer.h"
#include "platform/browser/browser.h"
#include "platform/engine/engine.h"
#include "platform/input/input_system.h"
#include "platform/storage/storage.h"
#include "platform/storage/temp_folder.h"
#include "platform/text/text_engine.h"
#include "platform/ui/ui_event_router.h"
#include "scenes/home_scene.h"

namespace sw::home::testing {

struct PageFixtureColors {
  static void near(Color a, Color b) {
    EXPECT_NEAR(a.r, b.r, 1e-4);
    EXPECT_NEAR(a.g, b.g, 1e-4);
    EXPECT_NEAR(a.b, b.b, 1e-4);
    EXPECT_NEAR(a.a, b.a, 1e-4);
  }
};

struct HomeSceneFixture : ::testing::Test {
  static constexpr double kFrame = 1.0 / 60;
  static constexpr int kWidth = 540, kHeight = 960;
  test::TempFolder data;
  Engine engine;
  input::InputSystem& input = input::InputSystem::of(engine);
  ui::UiEventRouter& router = ui::UiEventRouter::install(engine);
  std::vector<std::string> opened;
  double clock = 0;

  void SetUp() override {
    core::SharedObject::resetClassState();
    CaptchaScreen::resetClassState();
    storage::setStreamingAssetsPath(STORYWALL_BINARY_DIR "/streaming");
    storage::setPersistentDataPath(data.path());
    core::Settings::reload();
    text::TextEngine::shared().loadFontTableFromStreamingAssets();
    audio::installAudioMixer(engine);
    input.setScreenSize(kWidth, kHeight);
    browser::setOpener([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    engine.registerScene(0, "home", scenes::buildHome);
    engine.registerScene(1, "scan", [](Scene& s) {
      s.createNode("SharedObject")->addComponent<core::SharedObject>();
      s.createNode("Tools")->addComponent<core::Tools>();
    });
  }
  void TearDown() override {
    browser::setOpener(nullptr);
    storage::useDefaultFolders();
    core::SharedObject::resetClassState();
  }
  // Marks the tutorial as seen, as an earlier run would have.
  void tutorialSeen() { ASSERT_FALSE(core::tutorialShownBefore()); }
  void start() {
    engine.loadScene(0);
    frame();
  }

  Scene& scene() { return *engine.activeScene(); }
  template <class T>
  T* find() {
    return scene().root().getComponentInChildren<T>();
  }
  Node* node(const std::string& path) {
    Node* n = scene().find(path);
    EXPECT_NE(n, nullptr) << path;
    return n;
  }
  void frame() {
    engine.frame(kFrame);
    clock += kFrame;
  }
  void run(double seconds) {
    for (int i = 0, n = int(seconds / kFrame + 0.5); i < n; ++i) frame();
  }
  void tap(Vec2 p) {
    input.pointerDown(0, p.x, p.y);
    frame();
    input.pointerUp(0, p.x, p.y);
    frame();
  }
  void tap(Node& n) {
    auto p = ui::screenPositionOf(n);
    ASSERT_TRUE(p) << n.path();
    tap(*p);
  }
  // The buttons to press, first to last, to answer the gate's question as an adult who reads it.
  static std::vector<int> answerPresses(const CaptchaScreen& gate) {
    std::vector<int> order;
    for (char d : gate.responseNum) order.push_back(int(gate.words.find(d)));
    return order;
  }
  // The digits of the answer as the buttons' clicks hand them over, all in one frame (a button's own guard
  // against a bouncing tap is tested apart).
  static void passGate(CaptchaScreen& gate) {
    for (char d : gate.responseNum) gate.onNumber(std::string(1, d));
  }
  // A drag from one screen point to another in a few steps.
  void swipe(Vec2 from, Vec2 to) {
    input.pointerDown(0, from.x, from.y);
    frame();
    for (int i = 1; i <= 6; ++i) {
      input.pointerMove(0, from.x + (to.x - from.x) * float(i) / 6, from.y + (to.y - from.y) * float(i) / 6);
      frame();
    }
    input.pointerUp(0, to.x, to.y);
    frame();
  }
};

}  // namespace sw::home::testing
