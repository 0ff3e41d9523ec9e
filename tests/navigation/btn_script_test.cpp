/*
 * Builds scene buttons around btnScript, feeds them pointer events or direct calls, and steps
 * simulated 60 Hz frames to check scale, rotation, colours, camera distortion and callback counts.
 * makeButton wires the node tree and the event bindings, tap sends a press and a release at the
 * button's screen position, and the timed checks advance through frame() and run(). Settings such
 * as isText, the colour flags or disableAnimate are put on the button before its first frame,
 * because that frame starts the component. Checks of a timed effect often run one frame past its
 * nominal end, so that the last step has been applied.
 */
#include "navigation/btn_script.h"

#include <algorithm>
#include <cmath>

#include "page_fixture.h"
#include "platform/ui/pointer_events.h"

namespace sw::navigation::testing {
namespace {

struct BtnScriptTest : PageFixture {
  // Raised by the plain callback that makeButton registers. The test framework makes a new fixture
  // object for each test, so it starts from zero, but several buttons made in one test share it.
  int plainClicks = 0;
  int transitions = 0;

  // A button as scenes wire them: background, icon and ring images, input bound to its operations.
  // Below the page's transition layers, which take hits where they are shown.
  btnScript* makeButton(const char* name = "Button", Vec2 at = {0, -700}) {
    // The parent is the Controls canvas that PageFixture::buildPage creates, so disabling that
    // canvas in a transition affects these buttons too.
    Node* canvas = scene().find("Canvas/Controls");
    Node* root = scene().createNode(name, canvas);
    auto* rt = root->addComponent<ui::RectTransform>();
    rt->setSizeDelta({200, 200});
    rt->setAnchoredPosition(at);
    auto* btn = root->addComponent<btnScript>();
    for (const char* part : {"bg", "icon", "circle"}) {
      Node* n = scene().createNode(part, root);
      n->addComponent<ui::RectTransform>()->setSizeDelta({200, 200});
      n->addComponent<ui::Image>();
    }
    btn->bg = root->find("bg")->getComponent<ui::Image>();
    btn->icon = root->find("icon")->getComponent<ui::Image>();
    btn->circle = root->find("circle")->getComponent<ui::Image>();
    // These bindings carry simulated pointer input to the component. Without them tap would still
    // send its events, but onDown, onUp and onClick would not be reached this way.
    auto& b = ui::bindingsOf(*root);
    b.bind(ui::PointerEventKind::Down, &btnScript::onDown);
    b.bind(ui::PointerEventKind::Up, &btnScript::onUp);
    b.bind(ui::PointerEventKind::Click, &btnScript::onClick);
    btn->onClickCallBack([this] { ++plainClicks; });
    return btn;
  }
  // Press and release are sent in separate frames, so the button sees the press before the release
  // arrives. The ASSERT leaves just this helper when the node has no screen position; the calling
  // test goes on.
  void tap(Node& n) {
    auto p = ui::screenPositionOf(n);
    ASSERT_TRUE(p);
    input.pointerDown(0, p->x, p->y);
    frame();
    input.pointerUp(0, p->x, p->y);
    frame();
  }
};

TEST_F(BtnScriptTest, BreathingSwingsWithinItsRangeAndPeriod) {
  struct Case {
    bool isText;
    float min, max;
    Vec3 bgPosition;
  };
  // The shape mode swings around 1.05 by 0.08 and the text mode around 1 by 0.03. Both share the
  // lower bound 0.97, so the upper bound is what tells them apart. The background offset of 10
  // belongs to the shape mode alone.
  for (Case c : {Case{false, 0.97f, 1.13f, {10, 0, 0}}, Case{true, 0.97f, 1.03f, {0, 0, 0}}}) {
    btnScript* btn = makeButton(c.isText ? "Text" : "Shape");
    btn->isText = c.isText;
    frame();
    EXPECT_EQ(btn->bg->node().localPosition(), c.bgPosition);
    EXPECT_FLOAT_EQ(btn->backgroundSpeed, 0.5f);
    // Both start values lie outside the expected range, so the first sample replaces them.
    float lo = 10, hi = 0;
    // One full period of the normal mode (4 pi s) holds two of the text mode.
    for (double t = 0; t < 4 * kPi; t += kFrame) {
      // 4 pi s is about 12.57 s, which gives 754 samples. At that density the extremes are met far
      // more closely than the tolerance of 1e-3, whatever phase the button started with.
      frame();
      float s = btn->bg->node().localScale().x;
      lo = std::min(lo, s);
      hi = std::max(hi, s);
    }
    EXPECT_NEAR(lo, c.min, 1e-3) << c.isText;
    EXPECT_NEAR(hi, c.max, 1e-3) << c.isText;
    // The button goes before the next case puts another one at the same place.
    btn->node().destroy();
    frame();
  }
}

TEST_F(BtnScriptTest, StartDrawsItsTurnFromTheRandomGenerator) {
  btnScript* btn = makeButton();
  btnScript* other = makeButton("Other");
  frame();
  // Each button draws its own speed and phase from the scene's generator.
  EXPECT_NE(btn->randomVal, other->randomVal);
  EXPECT_NE(btn->scale, other->scale);
  EXPECT_GE(btn->randomVal, 1);
  EXPECT_LE(btn->randomVal, 4);
  EXPECT_GE(btn->scale, -0.5f);
  // The frame above has already moved the phase on by 0.5 times the frame time, so the upper limit
  // is 0.5 + 0.5 / 60, about 0.508, rather than 0.5.
  EXPECT_LE(btn->scale, 0.5f + 0.5f * float(kFrame));
  // One second of turning: 2.5 x randomVal degrees in the button's direction.
  Node& shape = btn->bg->node();
  Quat before = shape.localRotation();
  run(1);
  float turned = (before.conjugate() * shape.localRotation()).eulerZ();
  // Brings the angle into a signed range: a turn of -10 degrees read as 350 becomes -10 again. The
  // largest turn in one second is 2.5 x 4 = 10 degrees, so the two directions cannot be confused.
  if (turned > 180) turned -= 360;
  EXPECT_NEAR(turned, 2.5f * btn->randomVal * float(btn->direction), 0.05f);
}

TEST_F(BtnScriptTest, StartColourComesFromTheFlagsAndIgnoresItsAlpha) {
  core::SharedObject::setCurrentThemeColor({0.2f, 0.4f, 0.6f, 1});
  struct Case {
    bool theme, current;
    Color expected;
  };
  Color own{0.1f, 0.2f, 0.3f, 0.3f};
  Color theme = core::SharedObject::Instance()->themeColor();
  // The four flag pairs fix the precedence: the theme colour wins even when both flags are set,
  // the current colour comes next, and the button's own colour is used when neither flag is set.
  const Case cases[] = {{false, false, own.withAlpha(1)},
                        {true, false, theme.withAlpha(1)},
                        {false, true, {0.2f, 0.4f, 0.6f, 1}},
                        {true, true, theme.withAlpha(1)}};
  int i = 0;
  for (Case c : cases) {
    btnScript* btn = makeButton(("B" + std::to_string(i++)).c_str());
    btn->color = own;
    btn->useThemeColor = c.theme;
    btn->useCurrentColor = c.current;
    frame();
    expectColorNear(btn->bg->material->color, c.expected);
    // Shown fully opaque although the colour's alpha was 0.3.
    EXPECT_FLOAT_EQ(btn->bg->drawnColor().a, 1);
  }
}

TEST_F(BtnScriptTest, CopiesOfOneTemplateAreColouredIndependently) {
  btnScript* a = makeButton("A");
  Node* copy = scene().instantiate(a->node(), a->node().parent());
  auto* b = copy->getComponent<btnScript>();
  b->bg = copy->find("bg")->getComponent<ui::Image>();
  frame();
  a->initColor({1, 0, 0, 1});
  b->initColor({0, 0, 1, 1});
  // The first button is checked after the second has been coloured. If the two shared one
  // material, the later blue would show up here in place of red.
  expectColorNear(a->bg->drawnColor(), {1, 0, 0, 1});
  expectColorNear(b->bg->drawnColor(), {0, 0, 1, 1});
}

TEST_F(BtnScriptTest, IconColourTakesHalfASecondForMinusOneAndIsImmediateForZero) {
  btnScript* btn = makeButton();
  frame();
  Color red{1, 0, 0, 1};
  btn->initIcoColor(red, 0);
  // No frame runs between the call and this check, so a duration of 0 has to take effect inside
  // the call itself.
  expectColorNear(btn->icon->material->color, red);
  Color blue{0, 0, 1, 1};
  // A duration of -1 selects the default of half a second. After 0.25 s the colour must be on its
  // way, with some blue in it but not yet the full blue.
  btn->initIcoColor(blue, -1);
  run(0.25);
  EXPECT_NE(btn->icon->material->color, blue);
  EXPECT_GT(btn->icon->material->color.b, 0.1f);
  run(0.25 + kFrame);
  expectColorNear(btn->icon->material->color, blue);
  // Without an icon nothing happens (and nothing breaks).
  btn->icon.reset();
  btn->initIcoColor(red, 0);
}

TEST_F(BtnScriptTest, FadeReachesEveryPartAfterItsDelay) {
  btnScript* btn = makeButton();
  frame();
  // The arguments are the target alpha, the duration and the delay: the parts stay opaque for 0.2
  // s and reach 0 half a second later.
  btn->fade(0, 0.5f, 0.2f);
  run(0.2);
  EXPECT_FLOAT_EQ(btn->bg->alpha(), 1);
  run(0.5 + kFrame);
  for (ui::Image* part : {btn->bg.get(), btn->icon.get(), btn->circle.get()})
    EXPECT_FLOAT_EQ(part->alpha(), 0);
}

TEST_F(BtnScriptTest, PressGrowsTheButtonAndReleaseBringsItBack) {
  btnScript* btn = makeButton();
  frame();
  auto p = ui::screenPositionOf(btn->node());
  // The release below reuses this point. The button grows around it in the meantime, so press and
  // release hit the same button and count as one click.
  input.pointerDown(0, p->x, p->y);
  run(0.3 + kFrame);
  EXPECT_NEAR(btn->node().localScale().x, 1.2f, 1e-4);
  EXPECT_NEAR(btn->node().localScale().z, 1, 1e-6);
  input.pointerUp(0, p->x, p->y);
  run(0.3 + kFrame);
  EXPECT_NEAR(btn->node().localScale().x, 1, 1e-4);
  EXPECT_EQ(plainClicks, 1);
}

TEST_F(BtnScriptTest, FrozenButtonNeitherTurnsNorBreathesButStillReacts) {
  btnScript* btn = makeButton();
  btn->disableAnimate = true;
  frame();
  Node& shape = btn->bg->node();
  // Rotation and scale are taken after the first frame and compared exactly, so even a tiny step
  // of the idle animation would fail the test.
  Quat rot = shape.localRotation();
  Vec3 size = shape.localScale();
  run(2);
  EXPECT_EQ(shape.localRotation(), rot);
  EXPECT_EQ(shape.localScale(), size);
  tap(btn->node());
  EXPECT_EQ(plainClicks, 1);
  run(0.3);
  EXPECT_NEAR(btn->node().localScale().x, 1, 1e-3);
}

TEST_F(BtnScriptTest, TransitionClickBulgesThenLeavesAndNeverCallsThePlainCallback) {
  btnScript* btn = makeButton();
  Node* hidden = scene().createNode("Hidden");
  btn->mainCamera = camera();
  btn->canvasParent = controls();
  // Nodes listed in tmp are switched off by the time the transition has run, which the check on
  // the hidden node's activeSelf confirms.
  btn->tmp = {hidden};
  double calledAt = -1;
  frame();
  btn->onTransition([&] { calledAt = clock; });
  tap(btn->node());
  // tap ends with the frame that handles the release, and the clock moves on after that frame. The
  // click therefore belongs to one frame earlier than the present clock.
  double clickedAt = clock - kFrame;
  run(0.2);
  EXPECT_GT(camera()->distortion(), 0.5f);
  EXPECT_LT(camera()->distortion(), 0.96f);
  EXPECT_TRUE(controls()->enabled());
  // Together with the 0.2 s above this passes the 0.4 s bulge, so the distortion has peaked, the
  // callback has run and the controls are off.
  run(0.3);
  EXPECT_NEAR(camera()->distortion(), 0.96f, 1e-5);
  EXPECT_NEAR(calledAt - clickedAt, 0.4, 2 * kFrame);
  EXPECT_FALSE(controls()->enabled());
  EXPECT_FALSE(hidden->activeSelf());
  EXPECT_EQ(plainClicks, 0);
}

// Setting mainCamera without onTransition is enough to make the click a transition click: the
// camera bulges to 0.96, the plain callback stays silent and the scene does not change.
TEST_F(BtnScriptTest, TransitionButtonWithOnlyAPlainCallbackJustBulges) {
  btnScript* btn = makeButton();
  btn->mainCamera = camera();
  frame();
  tap(btn->node());
  run(1);
  EXPECT_NEAR(camera()->distortion(), 0.96f, 1e-5);
  EXPECT_EQ(plainClicks, 0);
  EXPECT_EQ(sceneIndex(), 0);
}

}  // namespace
}  // namespace sw::navigation::testing
