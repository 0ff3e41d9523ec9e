// The night light of the listening page: motion and stillness switching the modes, taps and their re-arm,
// pause freezing it, the blobs' drift and the gather and spread animations.
#include <cmath>

#include "listening_fixture.h"

namespace sw::listening::testing {
namespace {

struct NightLight : ListeningFixture {
  int count(const log::Capture& logs, const std::string& line) {
    int n = 0;
    const std::string& t = logs.text();
    for (size_t at = t.find(line); at != std::string::npos; at = t.find(line, at + 1)) ++n;
    return n;
  }
  bool controlsShown() { return shown("Canvas/contols") && shown("Canvas/back"); }
  // A jolt of the phone: the accelerometer swings by half a g for one frame.
  void jolt() {
    accel(0.5f, 0);
    frames(1);
    accel(0, 0);
  }
  float angleDelta(float from, float to) { return std::remainder(to - from, 360.0f); }
};

TEST_F(NightLight, AChangeOfExactlyTheThresholdIsNotMotion) {
  struct Case {
    float x, y;
    bool motion;
  };
  for (Case c : {Case{0.035f, 0, false},
                 {0, 0.035f, false},
                 {0.036f, 0, true},
                 {0, -0.036f, true},
                 {0.03f, 0.03f, false}}) {
    accel(0, 0);
    start();
    ASSERT_FALSE(fields().flag("activateAcc"));
    accel(c.x, c.y);
    frames(1);
    EXPECT_EQ(fields().flag("activateAcc"), c.motion) << c.x << " " << c.y;
    EXPECT_EQ(fields().flag("_isActivated"), c.motion) << c.x << " " << c.y;
  }
}

TEST_F(NightLight, LyingFlatKeepsTheStartStateUntilTheFirstMotion) {
  log::Capture logs;
  start();
  run(5);
  EXPECT_TRUE(fields().flag("access"));
  EXPECT_FALSE(fields().flag("_isActivated"));
  EXPECT_TRUE(controlsShown());
  EXPECT_EQ(count(logs, "deactivate"), 0);
  // Held in a hand, gravity alone is motion at the first reading: the controls come at once, without the
  // cover.
  accel(0, -0.9f, -0.4f);
  frames(1);
  EXPECT_TRUE(fields().flag("_isActivated"));
  EXPECT_FALSE(fields().flag("access"));
  EXPECT_FALSE(shown("Canvas/caracterHideLayer"));
  EXPECT_TRUE(logs.contains("analytics: event \"etat\" \"Mode Veilleuse Inactif\""));
}

TEST_F(NightLight, MotionEveryTwoSecondsKeepsTheControlsAndStillnessBringsTheNightLight) {
  log::Capture logs;
  start();
  for (int i = 0; i < 5; ++i) {
    jolt();
    run(2);
    EXPECT_TRUE(controlsShown()) << i;
    EXPECT_TRUE(fields().flag("_isActivated")) << i;
  }
  EXPECT_FALSE(logs.contains("Mode Veilleuse Actif"));
  // The last jolt was 2 s ago: 0.9 s more and the controls are still there, 0.2 s after that they are gone.
  run(0.9);
  EXPECT_TRUE(controlsShown());
  run(0.2);
  EXPECT_FALSE(controlsShown());
  EXPECT_FALSE(fields().flag("_isActivated"));
  EXPECT_TRUE(logs.contains("analytics: event \"etat\" \"Mode Veilleuse Actif\""));
  // The blobs spread back and drift again once their moves end.
  EXPECT_FALSE(fields().flag("access"));
  run(0.8);
  EXPECT_TRUE(fields().flag("access"));
}

TEST_F(NightLight, ATapDuringASwitchIsIgnored) {
  log::Capture logs;
  start();
  jolt();
  ASSERT_EQ(count(logs, "deactivate"), 1);
  ASSERT_FALSE(fields().flag("animationEnded"));
  ASSERT_TRUE(fields().flag("_clickAccess"));
  page().onClick();
  EXPECT_EQ(count(logs, "deactivate"), 1);
  // The blobs have gathered after 0.375 s: a tap shows the controls again, animations and all.
  run(0.4);
  ASSERT_TRUE(fields().flag("animationEnded"));
  page().onClick();
  EXPECT_EQ(count(logs, "deactivate"), 2);
  EXPECT_FALSE(fields().flag("_clickAccess"));
}

TEST_F(NightLight, ASecondTapWithinThreeSecondsIsIgnored) {
  log::Capture logs;
  start();
  // Once the arrival's layers are gone, a tap on the page's free corner.
  run(1.1);
  Vec2 corner{500, 40};
  input.pointerDown(0, corner.x, corner.y);
  frames(1);
  input.pointerUp(0, corner.x, corner.y);
  frames(1);
  ASSERT_EQ(count(logs, "deactivate"), 1);
  EXPECT_TRUE(fields().flag("_isActivated"));
  run(1);
  page().onClick();
  run(1.5);
  page().onClick();
  EXPECT_EQ(count(logs, "deactivate"), 1);
  // Neither does the phone lying still switch to the night light meanwhile; 3 s after the tap it may.
  EXPECT_TRUE(controlsShown());
  run(0.6);
  EXPECT_TRUE(fields().flag("_clickAccess"));
  frames(1);
  EXPECT_FALSE(controlsShown());
}

TEST_F(NightLight, PauseFreezesTheModeUntilThreeSecondsAfterPlay) {
  log::Capture logs;
  start();
  jolt();
  run(0.5);
  page().pause->onClick();
  run(5);
  // Still for 5 s, yet the controls stay and taps do nothing.
  EXPECT_TRUE(controlsShown());
  page().onClick();
  EXPECT_EQ(count(logs, "deactivate"), 1);
  page().play->onClick();
  run(2.9);
  EXPECT_TRUE(controlsShown());
  run(0.2);
  EXPECT_FALSE(controlsShown());
}

TEST_F(NightLight, BlobsDriftByTheTableAndTheTenthOnlyBreathesAndTurns) {
  start();
  Node* content = find("Canvas/nightLight/metaballsContent");
  std::vector<Vec3> start;
  for (int i = 0; i < kBlobs; ++i) start.push_back(content->child(i)->localPosition());
  Node* tenth = content->child(9);
  float tenthTurn = tenth->localEulerZ();
  Node* gradient = find("Canvas/gradient");
  float gradientTurn = gradient->localEulerZ();
  float contentTurn = content->localEulerZ();
  double phaseBefore = fields().number("posScale");
  run(4);
  Fields f = fields();
  float p = float(f.number("posScale"));
  double sens = f.number("sens");
  struct Drift {
    int i;
    float ax, bx, ay, by;  // offset = ax sin P + bx cos P, ay sin P + by cos P
  };
  for (Drift d :
       {Drift{0, 2, 0, 0, 0}, {1, 3, 0, 0, 0}, {4, 0, -1.5f, -1, 0}, {7, 0, 1, 4, 0}, {8, 0, 3, -2, 0}}) {
    // Blob i moved when the phase had grown for it and the blobs before it in the last frame.
    float pi = p - float(kBlobs - 1 - d.i) * 0.03f * float(kFrame);
    float s = std::sin(pi), c = std::cos(pi);
    Vec3 base = {float(d.i % 3) - 1, float(d.i / 3) - 1, 0};
    Vec3 now = content->child(d.i)->localPosition();
    EXPECT_NEAR(now.x, base.x + d.ax * s + d.bx * c, 1e-4) << d.i;
    EXPECT_NEAR(now.y, base.y + d.ay * s + d.by * c, 1e-4) << d.i;
  }
  EXPECT_EQ(tenth->localPosition(), start[9]);
  EXPECT_NE(tenth->localScale(), (Vec3{2, 2, 1}));
  EXPECT_NEAR(tenth->localScale().x, 2, 0.0101);
  // The tenth turns 20 degrees a second plus its drift turn, like the others.
  float expectTurn = float(4 * (20 + 15 * 0.5 * sens));
  EXPECT_NEAR(angleDelta(tenthTurn, tenth->localEulerZ()), std::remainder(expectTurn, 360.0f), 0.05);
  // The gradient turns once per blob per frame; the group one degree a second.
  float gradientExpect = float(-4 * 15 * 0.5 * sens * kBlobs);
  EXPECT_NEAR(angleDelta(gradientTurn, gradient->localEulerZ()), std::remainder(gradientExpect, 360.0f), 0.1);
  EXPECT_NEAR(angleDelta(contentTurn, content->localEulerZ()), 4, 0.01);
  // Both phases advanced once per blob per frame.
  EXPECT_NEAR(p - phaseBefore, 4 * 0.03 * kBlobs, 1e-4);
}

TEST_F(NightLight, ControlsComeBackWithTheBlobsGatheredAndTheNightLightSpreadsThem) {
  log::Capture logs;
  start();
  Node* content = find("Canvas/nightLight/metaballsContent");
  jolt();
  run(1.2);
  // Gathered into one point above the group's centre, the group shrunk and dropped.
  Vec3 first = content->child(0)->worldPosition();
  EXPECT_NEAR(first.x, content->worldPosition().x, 1e-2);
  EXPECT_LT(std::fabs(first.y - content->worldPosition().y), 1.5f);
  for (int i = 1; i < kBlobs; ++i) {
    Vec3 w = content->child(i)->worldPosition();
    EXPECT_NEAR(w.x, first.x, 1e-2) << i;
    EXPECT_NEAR(w.y, first.y, 1e-2) << i;
  }
  EXPECT_NEAR(content->localScale().x, 0.3, 1e-4);
  EXPECT_NEAR(content->worldPosition().y, -1.5, 1e-4);

  // Still for 3 s: the night light spreads the blobs back where they were.
  run(2);
  ASSERT_FALSE(controlsShown());
  run(1);
  EXPECT_NEAR(content->localScale().x, 1, 1e-3);
  EXPECT_NEAR(content->worldPosition().y, -1.5, 1e-4);

  // The next return of the controls shows the cover first and the controls half a second later.
  jolt();
  ui::Image* cover = find("Canvas/caracterHideLayer")->getComponent<ui::Image>();
  EXPECT_TRUE(shown("Canvas/caracterHideLayer"));
  EXPECT_FLOAT_EQ(cover->alpha(), 1);
  EXPECT_FALSE(controlsShown());
  run(0.55);
  EXPECT_TRUE(controlsShown());
  run(0.8);
  EXPECT_FALSE(shown("Canvas/caracterHideLayer"));
}

TEST_F(NightLight, TheDistortionDipsAndBouncesBackAfterTheControlsReturn) {
  start();
  run(1.5);
  ui::Camera* cam = find("Main Camera")->getComponent<ui::Camera>();
  ASSERT_NEAR(cam->distortion(), 0.5, 1e-4);
  jolt();
  float lowest = 1;
  double lowestAt = 0;
  for (int i = 1; i <= 100; ++i) {
    frames(1);
    if (cam->distortion() < lowest) {
      lowest = cam->distortion();
      lowestAt = i * kFrame;
    }
  }
  EXPECT_NEAR(lowest, 0.46, 1e-3);
  EXPECT_NEAR(lowestAt, 0.75, 0.04);
  EXPECT_NEAR(cam->distortion(), 0.5, 1e-4);
}

}  // namespace
}  // namespace sw::listening::testing
