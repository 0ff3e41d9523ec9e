// The scan page on the deterministic clock: the loader's timeline, a loss during the loader, the
// two-character flow and the close button, with the coordinator's callbacks invoked directly.
#include <gtest/gtest.h>

#include "core/scene_assets.h"
#include "core/shared_object.h"
#include "platform/ar/camera_source.h"
#include "platform/ar/image_tracker_system.h"
#include "platform/engine/engine.h"
#include "platform/engine/node.h"
#include "platform/input/input_system.h"
#include "platform/storage/storage.h"
#include "platform/storage/temp_folder.h"
#include "platform/ui/ui_event_router.h"
#include "scanning/scann_page_controller.h"
#include "scenes/scan_scene.h"

namespace sw::scanning {
namespace {

// Each test builds its own engine on a private temp folder and steps time by hand, so the timings
// below count whole frames and do not depend on the machine's speed.
struct ScanPageTest : ::testing::Test {
  static constexpr double kFrame = 1.0 / 60;
  test::TempFolder tmp;
  Engine engine;
  // Seconds stepped through frame() so far. It is not reset when a scene loads, so tests store it
  // as t0 and compare differences.
  double clock = 0;

  // SharedObject's state is static and outlives a test, so it is cleared before the scenes are
  // registered and again in TearDown.
  void SetUp() override {
    core::SharedObject::resetClassState();
    storage::setPersistentDataPath(tmp.path());
    input::InputSystem::of(engine).setScreenSize(540, 960);
    ui::UiEventRouter::install(engine);
    // Scenes 0 and 2 hold only a SharedObject. They give the page somewhere to go, and the active
    // index then tells which way it left.
    for (int i : {0, 2})
      engine.registerScene(i, "other",
                           [](Scene& s) { s.createNode("Core")->addComponent<core::SharedObject>(); });
    engine.registerScene(1, "scan", [](Scene& s) { scenes::buildScan(s); });
  }
  void TearDown() override {
    storage::useDefaultFolders();
    core::SharedObject::resetClassState();
  }
  // The number of characters is set before the load so that the page has it from its first frame.
  // The 1.5 s then play the intro.
  void open(int characters) {
    core::SharedObject::setCharacterNumber(characters);
    engine.loadScene(1);
    run(1.5);
  }
  void frame() {
    engine.frame(kFrame);
    clock += kFrame;
  }
  void run(double seconds) {
    // Adding 0.5 rounds to the nearest frame: 0.1 s comes to about 6 frames, and plain truncation
    // could drop one when the quotient falls just below 6.
    int n = int(seconds / kFrame + 0.5);
    for (int i = 0; i < n; ++i) frame();
  }
  // What the coordinator does when it accepts a target.
  void accept(int id) {
    // The id is stored first, so the found callback already sees the new character. No tracker,
    // camera or distance rule is involved.
    core::SharedObject::setCurrentCharacterId(id);
    core::SharedObject::onTrackingFoundCB();
  }
  int sceneIndex() { return engine.activeScene()->buildIndex(); }
  // Looked up again on each call, because loading a scene replaces the page. Use it only while
  // scene 1 is active: scenes 0 and 2 have no such node to dereference.
  ScannPageController* page() {
    return engine.activeScene()->find("ScannPageController")->getComponent<ScannPageController>();
  }
  float fill() { return page()->cadreImage->fillAmount(); }
  bool loaderOn() { return page()->MaskMetaballCamera->activeSelf(); }
};

TEST_F(ScanPageTest, OneCharacterLoaderTimeline) {
  open(1);
  EXPECT_EQ(page()->text->text().substr(0, 20), "PLACE TON PERSONNAGE");
  EXPECT_TRUE(core::SharedObject::trackingAccess()) << "on 0.1 s after the intro's startTracking";
  EXPECT_NEAR(page()->cadre->node().localScale().x, 14, 0.01);
  accept(3);
  // One sample of the timeline, in seconds since the find. The fill is 1 - (at - 1.6) / 2.5, so
  // 1.7 s gives 0.96 and 2.85 s gives 0.5, each inside its range.
  struct Check {
    double at;
    bool loader;
    float fillMin, fillMax;
  };
  // Fill from 1.6 s to 4.1 s after the find, linear.
  std::vector<Check> checks{{0.45, false, 1, 1},      {0.55, true, 1, 1},         {1.55, true, 1, 1},
                            {1.7, true, 0.9f, 0.99f}, {2.85, true, 0.48f, 0.52f}, {4.15, true, 0, 0}};
  double t0 = clock;
  for (const Check& c : checks) {
    // Runs only the time still missing up to the sample, so rounding does not add up from one
    // check to the next. The samples must therefore be in ascending order.
    run(c.at - (clock - t0));
    SCOPED_TRACE(c.at);
    EXPECT_EQ(loaderOn(), c.loader);
    EXPECT_GE(fill(), c.fillMin - 1e-4f);
    EXPECT_LE(fill(), c.fillMax + 1e-4f);
  }
  EXPECT_EQ(page()->cadreImage->sprite, page()->contourSprite[3]);
  EXPECT_GT(page()->metaballs[0]->localScale().y, 1.5f) << "the blobs stretch upward";
  for (auto& d : page()->drops)
    EXPECT_GT(d->localPosition().y, ScannPageController::kDropStart) << "drops rise";
  EXPECT_NEAR(page()->cameraWhiteLayer->alpha(), 1, 1e-3);
  while (sceneIndex() == 1 && clock - t0 < 8) frame();
  EXPECT_EQ(sceneIndex(), 2);
  EXPECT_NEAR(clock - t0, 5.6, 0.05) << "goTo(2) at 5 s, the scene load 0.6 s later";
  EXPECT_EQ(core::SharedObject::currentCharacterId(), 3);
}

// The blobs start in rows of eleven: blob i waits (i / 11) + r seconds, r in [0, 1].
TEST_F(ScanPageTest, BlobRowsStartASecondApart) {
  open(1);
  accept(3);
  ASSERT_EQ(page()->metaballs.size(), 22u);
  // At 2.58 s after the find the second row is still at rest: its blobs (11 / 11 = 1, up to 21 /
  // 11 = 1) start at 1.6 + 1 = 2.6 s at the earliest.
  run(1.6 + 0.98);
  for (size_t i = 11; i < 22; ++i) EXPECT_FLOAT_EQ(page()->metaballs[i]->localScale().y, 1) << i;
  // Now at 3.63 s, a second past 2.6 s, the latest start of the first row.
  run(1.05);
  for (size_t i = 0; i <= 10; ++i) EXPECT_GT(page()->metaballs[i]->localScale().y, 1) << i;
  // Now at 4.63 s, past the second row's latest start at 3.6 s and still before the page leaves at
  // 5 s.
  run(1.0);
  for (size_t i = 11; i < 22; ++i) EXPECT_GT(page()->metaballs[i]->localScale().y, 1) << i;
}

TEST_F(ScanPageTest, LossDuringTheLoaderCancelsIt) {
  open(1);
  accept(3);
  // In the middle of the fill, at about 1 - 1.4 / 2.5 = 0.44. The two asserts make sure there is
  // something to undo.
  run(3.0);
  ASSERT_TRUE(loaderOn());
  ASSERT_LT(fill(), 1);
  // No frame runs between this call and the next checks, so the loader must be reset inside the
  // callback itself. Only the white layer and the frame's sprite change over time.
  core::SharedObject::onTrackingLostCB();
  EXPECT_FALSE(loaderOn());
  EXPECT_FALSE(page()->character->node().activeSelf());
  EXPECT_FLOAT_EQ(fill(), 1);
  for (auto& b : page()->metaballs) EXPECT_FLOAT_EQ(b->localScale().y, 1);
  for (auto& d : page()->drops) EXPECT_FLOAT_EQ(d->localPosition().y, ScannPageController::kDropStart);
  float white = page()->cameraWhiteLayer->alpha();
  run(0.1);
  EXPECT_EQ(page()->cadreImage->sprite, page()->contourSprite[3]);
  EXPECT_LT(page()->cameraWhiteLayer->alpha(), white);
  // 0.25 s after the loss, just past the 0.2 s switch; the check at 0.1 s lay before it.
  run(0.15);
  EXPECT_EQ(page()->cadreImage->sprite, page()->targetSprite) << "the frame is back after 0.2 s";
  run(0.6);
  EXPECT_NEAR(page()->cameraWhiteLayer->alpha(), 0, 1e-3);
  // Brings the time since the find to 7.85 s, well past the 5.6 s at which an uncancelled loader
  // would have changed the scene.
  run(4.0);
  EXPECT_EQ(sceneIndex(), 1) << "the cancelled loader never leaves";
  EXPECT_EQ(page()->tweenID, 0);
}

// Of the ten characters' pictures only those of the one found are decoded, before its loader shows them.
TEST_F(ScanPageTest, ACharactersPicturesAreDecodedOnceItIsFound) {
  // Set before open(), because the pictures are requested while the page is built. The mode is
  // shared by the whole process, so the last line puts it back to Inline.
  core::SceneAssets::setDecoding(core::SceneAssets::Decoding::BackgroundDeterministic);
  open(1);
  // Counts how many of the character's three pictures have pixels, from 0 to 3. A texture that is
  // not decoded yet has width 0.
  auto decoded = [&](int id) {
    int n = 0;
    for (const auto* pictures : {&page()->contourSprite, &page()->pictos, &page()->fillMasks})
      n += (*pictures)[size_t(id)]->texture->width() > 0;
    return n;
  };
  // The prompt's bubble shows the first character's picto from the start.
  const auto before = [](int id) { return id == 0 ? 1 : 0; };
  for (int id = 0; id < 10; ++id) EXPECT_EQ(decoded(id), before(id)) << id;
  EXPECT_GT(page()->targetSprite->texture->width(), 0);
  accept(3);
  run(0.1);
  for (int id = 0; id < 10; ++id) EXPECT_EQ(decoded(id), id == 3 ? 3 : before(id)) << id;
  run(0.5);
  EXPECT_EQ(page()->fillLayers[0]->mask, page()->fillMasks[3]);
  core::SceneAssets::setDecoding(core::SceneAssets::Decoding::Inline);
}

TEST_F(ScanPageTest, TwoCharacters) {
  open(2);
  EXPECT_EQ(page()->text->text().substr(0, 27), "PLACE LE PREMIER PERSONNAGE");
  accept(3);
  // Past the 5 s at which a single character would leave: with two expected, the page stays and
  // asks for the second.
  run(5.2);
  EXPECT_EQ(sceneIndex(), 1);
  EXPECT_TRUE(page()->readyToGo);
  EXPECT_TRUE(page()->secondCaracter);
  EXPECT_EQ(page()->firstID, 3);
  // The length is in bytes: 8 for the letters and space, 3 for the apostrophe in UTF-8 and 1 for
  // the A.
  EXPECT_EQ(page()->text->text().substr(0, 12), "AJOUTE L\u2019A");
  EXPECT_EQ(page()->picto->sprite, page()->pictos[3]);
  run(1.0);
  EXPECT_NEAR(page()->picto->node().localScale().x, 1.4, 0.05);
  EXPECT_TRUE(page()->plus->node().activeSelf());

  // The same character again starts nothing.
  accept(3);
  // A new loader would show by 0.55 s, and the 5 s that follow also pass the 5.6 s at which it
  // would have left.
  run(1.0);
  EXPECT_FALSE(loaderOn());
  run(5.0);
  EXPECT_EQ(sceneIndex(), 1);

  accept(5);
  double t0 = clock;
  while (sceneIndex() == 1 && clock - t0 < 8) frame();
  EXPECT_EQ(sceneIndex(), 2);
  EXPECT_NEAR(clock - t0, 5.6, 0.05);
  EXPECT_EQ(core::SharedObject::oldCharacterId(), 3);
  EXPECT_EQ(core::SharedObject::currentCharacterId(), 5);
}

TEST_F(ScanPageTest, CloseGoesHomeFromAnyState) {
  open(1);
  accept(4);
  // Closes in the middle of the loader, so the exit must win over the pending move to scene 2.
  run(2.0);
  page()->onClose();
  EXPECT_FALSE(core::SharedObject::trackingAccess());
  double t0 = clock;
  while (sceneIndex() == 1 && clock - t0 < 3) frame();
  EXPECT_EQ(sceneIndex(), 0);
  EXPECT_NEAR(clock - t0, 0.6, 0.05);
}

TEST_F(ScanPageTest, WideScreensNarrowTheFieldOfView) {
  struct Case {
    int w, h;
    float fov;
  };
  // 570 x 1000 is slightly wider than 9:16 (0.57 against 0.5625) and still keeps 60 degrees. At
  // 720 x 960 the ratio is 0.75, and 60 x 0.5625 / 0.75 = 45.
  for (Case c : {Case{540, 960, 60}, Case{570, 1000, 60}, Case{720, 960, 45}}) {
    input::InputSystem::of(engine).setScreenSize(c.w, c.h);
    open(1);
    auto* cam = engine.activeScene()->find("Main Camera")->getComponent<ui::Camera>();
    EXPECT_FLOAT_EQ(cam->fieldOfView, c.fov) << c.w << "x" << c.h;
  }
}

// A camera that delivers three frames and then nothing more.
struct StallingCamera : ar::CameraSource {
  int left = 3;
  bool grab(ar::Image& rgb) override {
    // The test reads the counter before lowering it: 3, 2 and 1 deliver a picture, and from 0 on
    // each grab fails.
    if (left-- <= 0) return false;
    rgb = ar::Image(36, 64, 3);
    return true;
  }
  std::string describe() const override { return "stalling camera"; }
  int width() const override { return 36; }
  int height() const override { return 64; }
};

TEST_F(ScanPageTest, AStalledCameraLeavesThePageWorking) {
  ar::ImageTrackerOptions o;
  o.deterministic = true;
  // Added before open(), so the tracker already exists when the page is built.
  auto* tracker =
      engine.addSystem(std::make_unique<ar::ImageTrackerSystem>(o, std::make_unique<StallingCamera>()));
  open(1);
  // About 60 frames against three pictures, so the camera has long run dry when the tracker is
  // checked.
  run(1.0);
  EXPECT_TRUE(tracker->running());
  EXPECT_GT(tracker->framesDelivered(), 0u);
  auto* picture = engine.activeScene()->find("Canvas/cameraPicture")->getComponent<ui::Image>();
  ASSERT_TRUE(picture->sprite);
  EXPECT_EQ(picture->sprite->texture, tracker->cameraTexture()) << "the last picture stays";
  page()->onClose();
  double t0 = clock;
  while (sceneIndex() == 1 && clock - t0 < 3) frame();
  EXPECT_EQ(sceneIndex(), 0);
}

}  // namespace
}  // namespace sw::scanning
