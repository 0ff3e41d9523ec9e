// The tutorial: the first-launch decision, the swipe rules, the links through the gate, closing.
#include "home/tuto_controller.h"

#include <cstdio>

#include "home/home_control.h"
#include "home_scene_fixture.h"
#include "platform/storage/storage.h"
#include "platform/ui/canvas.h"

namespace sw::home::testing {
namespace {

struct TutoControllerTest : HomeSceneFixture {
  tutoController* tuto = nullptr;
  HomeControl* home = nullptr;

  void open() {
    start();
    tuto = find<tutoController>();
    home = find<HomeControl>();
    ASSERT_NE(tuto, nullptr);
    ASSERT_NE(home, nullptr);
  }
  float stripX() { return tuto->node().localPosition().x; }
  // Screen x of a point of the strip's slide area, y in the middle of the screen.
  void swipeFromTo(float fromX, float toX) { swipe({fromX, 480}, {toX, 480}); }
};

TEST_F(TutoControllerTest, TheFirstLaunchShowsTheTutorialAndRecordsItBeforeTheIntro) {
  open();
  EXPECT_TRUE(storage::exists(storage::join(data.path(), "config.dat")));
  EXPECT_TRUE(tuto->parentContainer->activeInHierarchy());
  EXPECT_FALSE(tuto->parentalAccess->activeSelf());
  ASSERT_EQ(tuto->slides.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(tuto->slides[size_t(i)]->localPosition().x, 1536.0f * float(i));
  EXPECT_EQ(tuto->slidesPos, (std::vector<float>{0, 1536, 3072}));
  run(2);
  EXPECT_FALSE(home->introStarted());
  tuto->close->onClick();
  EXPECT_TRUE(home->introStarted());
  run(0.6);
  EXPECT_TRUE(tuto->parentContainer->activeSelf());
  run(0.1);
  EXPECT_FALSE(tuto->parentContainer->activeSelf());
}

TEST_F(TutoControllerTest, ALaterLaunchSkipsItAndStartsTheIntroWithTheArrivalBulge) {
  tutorialSeen();
  open();
  EXPECT_FALSE(tuto->parentContainer->activeSelf());
  EXPECT_TRUE(home->introStarted());
  EXPECT_NEAR(tuto->mainCamera->distortion(), 0.96f, 1e-4);
  run(1.0);
  EXPECT_NEAR(tuto->mainCamera->distortion(), 0.5f, 1e-4);
}

TEST_F(TutoControllerTest, SwipesFollowTheSideWhereTheFingerLiftsAndTheSignOfTheMove) {
  struct Case {
    int from;
    float startX, endX;
    int expected;
  };
  // The screen is 540 pixels wide: lifting left of 270 can only go forward, right of it only back.
  for (Case c : {Case{0, 400, 100, 1}, Case{1, 400, 100, 2}, Case{2, 400, 100, 2}, Case{0, 500, 300, 0},
                 Case{1, 100, 400, 0}, Case{1, 200, 250, 1}, Case{0, 100, 400, 0}, Case{2, 250, 330, 1}}) {
    std::remove(storage::join(data.path(), "config.dat").c_str());
    open();
    tuto->currentId = c.from;
    tuto->node().setLocalPosition({-1536.0f * float(c.from), 0, 0});
    frame();
    swipeFromTo(c.startX, c.endX);
    EXPECT_EQ(tuto->currentId, c.expected) << c.from << " " << c.startX << "->" << c.endX;
    run(0.6);
    EXPECT_NEAR(stripX(), -1536.0f * float(c.expected), 1e-3);
  }
}

TEST_F(TutoControllerTest, TheStripFollowsTheFingerWhileDragging) {
  open();
  input.pointerDown(0, 400, 480);
  frame();
  input.pointerMove(0, 380, 480);
  frame();
  input.pointerMove(0, 300, 480);
  frame();
  // From where the drag began (the first move past the drag threshold), pixels turned into canvas units.
  float perPixel = 1 / ui::Canvas::rootOf(tuto->node())->scaleFactor();
  EXPECT_NEAR(stripX(), (300 - tuto->pointStart.x) * perPixel, 1e-2);
  EXPECT_LT(stripX(), -150);
  input.pointerUp(0, 300, 480);
  frame();
}

TEST_F(TutoControllerTest, ATapBesideTheLinksRecordsNoLinkAndShowsNoGate) {
  open();
  tap(tuto->textSlide0->node());
  // The middle of the label lies between its two links or on one; a tap at its far left edge hits none.
  auto corners = ui::rectOf(tuto->textSlide0->node()).worldCorners();
  auto* canvas = ui::Canvas::rootOf(tuto->node());
  Vec2 left = canvas->worldToScreen({corners[0].x + 5, corners[0].y + 5, 0});
  tap(left);
  EXPECT_EQ(tuto->linkIndex, -1);
  EXPECT_EQ(tuto->link, tuto->pdfUrl);
  EXPECT_FALSE(tuto->parentalAccess->activeSelf());
}

TEST_F(TutoControllerTest, TheShopLinkOpensThroughTheGateEightTenthsOfASecondLater) {
  open();
  const auto& layout = *tuto->textSlide0->layout();
  ASSERT_EQ(layout.links.size(), 2u);
  // The middle of the first link's first character, in screen pixels.
  const auto& ch = layout.characters[size_t(layout.links[0].firstCharacterIndex + 2)];
  Vec2 mid = (ch.bottomLeft + ch.topRight) * 0.5f;
  Vec3 world = tuto->textSlide0->node().worldMatrix().transformPoint({mid.x, mid.y, 0});
  tap(ui::Canvas::rootOf(tuto->node())->worldToScreen(world));
  EXPECT_EQ(tuto->linkIndex, 0);
  EXPECT_EQ(tuto->link, core::Settings::current().siteUrl);
  ASSERT_TRUE(tuto->parentalAccess->activeSelf());
  auto* gate = tuto->captchaScreen.get();
  passGate(*gate);
  run(0.75);
  EXPECT_TRUE(opened.empty());
  run(0.1);
  EXPECT_EQ(opened, (std::vector<std::string>{core::Settings::current().siteUrl}));
}

TEST_F(TutoControllerTest, AClosedTutorialOpensNothingWhenTheGateIsPassedForTheHelpPanel) {
  tutorialSeen();
  open();
  tuto->link = "https://example.org/x";
  tuto->openWebPage();
  EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace sw::home::testing
