// The scan page's distance guidance on the real scan scene, with the found target's pose fed directly: which
// hint each distance gives, the wait before it shows, clearing the moment the character is accepted, and how
// often it is spoken.
#include "scanning/scan_guide.h"

#include <gtest/gtest.h>

#include <string>

#include "core/content_records.h"
#include "core/shared_object.h"
#include "platform/engine/engine.h"
#include "platform/engine/node.h"
#include "platform/input/input_system.h"
#include "platform/storage/storage.h"
#include "platform/storage/temp_folder.h"
#include "platform/ui/ui_event_router.h"
#include "scanning/init_ar_target.h"
#include "scanning/scann_page_controller.h"
#include "scenes/scan_scene.h"

namespace sw::scanning {
namespace {

Mat4 poseAt(float widths) { return Mat4::trs({0, 0, -widths}, Quat{}, {1, 1, 1}); }

struct ScanGuideTest : ::testing::Test {
  static constexpr double kFrame = 1.0 / 60;
  test::TempFolder tmp;
  Engine engine;
  int accepted = 0;

  void SetUp() override {
    core::SharedObject::resetClassState();
    storage::setPersistentDataPath(tmp.path());
    input::InputSystem::of(engine).setScreenSize(540, 960);
    ui::UiEventRouter::install(engine);
    engine.registerScene(1, "scan", [](Scene& s) { scenes::buildScan(s); });
    core::SharedObject::setCharacterNumber(1);
    engine.loadScene(1);
    run(1.5);
    // Counted after the page registered its own callback, which this replaces: the loader never starts here.
    core::SharedObject::onTrackingFound([this] { ++accepted; });
    ASSERT_EQ(coordinator()->targets().size(), 10u);
    ASSERT_TRUE(core::SharedObject::trackingAccess());
  }
  void TearDown() override {
    storage::useDefaultFolders();
    core::SharedObject::resetClassState();
  }
  void run(double seconds) {
    int n = int(seconds / kFrame + 0.5);
    for (int i = 0; i < n; ++i) engine.frame(kFrame);
  }
  InitARTarget* coordinator() {
    return engine.activeScene()->find("InitARTarget")->getComponent<InitARTarget>();
  }
  ScanGuide* guide() { return engine.activeScene()->find("ScanGuide")->getComponent<ScanGuide>(); }
  ImageTargetController* target(int i) { return coordinator()->targets().at(size_t(i)).get(); }
  // What the tracker does while target i is in view at that many target widths, for some time.
  void hold(int i, float widths, double seconds) {
    ImageTargetController* t = target(i);
    if (!t->Tracked) {
      t->OnFound();
      t->Tracked = true;
    }
    int n = int(seconds / kFrame + 0.5);
    for (int k = 0; k < n; ++k) {
      t->OnTracking(poseAt(widths));
      engine.frame(kFrame);
    }
  }
  void takeAway(int i) {
    target(i)->OnLost();
    target(i)->Tracked = false;
    engine.frame(kFrame);
  }
  std::string spoken() {
    audio::AudioSource* source = guide()->node().getComponent<audio::AudioSource>();
    return source && source->clip() ? source->clip()->name() : "";
  }
};

TEST_F(ScanGuideTest, EachDistanceGivesItsHint) {
  struct Case {
    float widths;  // the coordinator measures 19 + widths
    int hint;
  };
  // The window's limits are outside it (too near at 1.1, too far at 1.35).
  const Case cases[] = {{0.8f, ScanGuide::Farther},
                        {1.1f, ScanGuide::Farther},
                        {1.35f, ScanGuide::Nearer},
                        {1.8f, ScanGuide::Nearer},
                        {3.0f, ScanGuide::Nearer}};
  for (const Case& c : cases) {
    hold(3, c.widths, 0.5);
    EXPECT_EQ(guide()->hint, c.hint) << c.widths;
    EXPECT_EQ(guide()->hintBubble->activeSelf(), c.hint != ScanGuide::None) << c.widths;
    EXPECT_EQ(guide()->corners.at(2)->node().activeSelf(), c.hint != ScanGuide::None) << c.widths;
    takeAway(3);
    EXPECT_EQ(guide()->hint, ScanGuide::None) << "gone with the character, " << c.widths;
    EXPECT_FALSE(guide()->hintBubble->activeSelf());
  }
  EXPECT_EQ(accepted, 0);
}

TEST_F(ScanGuideTest, ShowsAfterAWhileAndGoesTheMomentTheCharacterIsAccepted) {
  // A hand passing through a wrong distance shows nothing.
  hold(4, 1.6f, 0.2);
  EXPECT_EQ(guide()->hint, ScanGuide::None);
  hold(4, 1.6f, 0.2);
  EXPECT_EQ(guide()->hint, ScanGuide::Nearer);
  EXPECT_NE(guide()->hintText->text().find("Approche ton personnage"), std::string::npos);
  // In the window: accepted as always, and the hint is gone in the same frame.
  hold(4, 1.2f, 1.0 / 60);
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(guide()->hint, ScanGuide::None);
  EXPECT_FALSE(guide()->hintBubble->activeSelf());
  // Once accepted, the coordinator keeps the character up to its cancel distance: no hint there either.
  hold(4, 1.6f, 0.5);
  EXPECT_EQ(guide()->hint, ScanGuide::None);
  EXPECT_EQ(accepted, 1);
}

TEST_F(ScanGuideTest, SpeaksTheInstructionThenAtMostOneLineEveryFourSeconds) {
  // Opened 1.5 s ago: the instruction has been spoken (at 1.2 s).
  EXPECT_EQ(spoken(), storage::streamingAssetsPath() + "/" + core::paths::kVoicePlace);
  hold(3, 1.6f, 0.5);  // the hint shows at 1.8 s, but the last line was at 1.2 s
  EXPECT_EQ(guide()->hint, ScanGuide::Nearer);
  EXPECT_EQ(spoken(), storage::streamingAssetsPath() + "/" + core::paths::kVoicePlace);
  hold(3, 1.6f, 3.0);  // 5.0 s: 3.8 s after the instruction
  EXPECT_EQ(spoken(), storage::streamingAssetsPath() + "/" + core::paths::kVoicePlace);
  hold(3, 1.6f, 0.3);  // past 5.2 s
  EXPECT_EQ(spoken(), storage::streamingAssetsPath() + "/" + core::paths::kVoiceNearer);
  // Switching to the other hint at once: shown, spoken only 4 s after the last line.
  hold(3, 1.0f, 0.5);
  EXPECT_EQ(guide()->hint, ScanGuide::Farther);
  EXPECT_EQ(spoken(), storage::streamingAssetsPath() + "/" + core::paths::kVoiceNearer);
  hold(3, 1.0f, 3.5);
  EXPECT_EQ(spoken(), storage::streamingAssetsPath() + "/" + core::paths::kVoiceFarther);
  // The same hint held on is not repeated.
  EXPECT_EQ(guide()->spokenLines, 3);
  hold(3, 1.0f, 9.0);
  EXPECT_EQ(guide()->spokenLines, 3);
}

TEST_F(ScanGuideTest, TheFirstOfTwoHeroesHeldUpAgainGetsNoHint) {
  ScannPageController* page =
      engine.activeScene()->find("ScannPageController")->getComponent<ScannPageController>();
  page->secondCaracter = true;
  page->firstID = 3;
  hold(3, 1.8f, 0.6);
  EXPECT_EQ(guide()->hint, ScanGuide::None);
  takeAway(3);
  hold(5, 1.8f, 0.6);
  EXPECT_EQ(guide()->hint, ScanGuide::Nearer);
}

}  // namespace
}  // namespace sw::scanning
