// Value-animation semantics on the deterministic clock.
#include "platform/tween/tween.h"

#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/tween/node_tweens.h"

namespace sw {
namespace {

// Runs an engine with two empty scenes by hand, in steps of 0.1 s. tw() asks for the active scene
// on each call, so after a scene switch it returns the animations of the new scene.
class TweenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.registerScene(0, "a", [](Scene&) {});
    engine.registerScene(1, "b", [](Scene&) {});
    engine.loadScene(0);
  }
  Tweens& tw() { return tweens(*engine.activeScene()); }
  void frames(int n, double dt = 0.1) {
    for (int i = 0; i < n; ++i) engine.frame(dt);
  }
  // The getter and setter hold v by reference, so the variable has to outlive the frames that run
  // the animation.
  TweenHandle animate(float& v, float to, float duration, float delay = 0) {
    return tw().to<float>([&v] { return v; }, [&v](float x) { v = x; }, to, duration, delay);
  }
  Engine engine;
};

TEST_F(TweenTest, StartValueIsReadWhenTheDelayEnds) {
  float v = 0;
  animate(v, 10, 1.0f).setDelay(0.5f).setEase(Ease::Linear);
  frames(2);  // 0.2 s: still waiting
  v = 4;      // changed during the delay: the animation starts from here
  frames(4);  // 0.6 s: 0.1 s into the run
  // The delay of 0.5 s is over at 0.6 s with 0.1 s of the run done: from 4 towards 10 that is 4 +
  // 6 * 0.1 = 4.6.
  EXPECT_NEAR(v, 4 + 6 * 0.1f, 1e-4);
  frames(10);
  EXPECT_FLOAT_EQ(v, 10);
}

TEST_F(TweenTest, ZeroDurationSetsTheValueInTheCallAndCompletesNextFrame) {
  float v = 0;
  int done = 0;
  // The callback is attached after the animation was created, so completing within the call would
  // miss it.
  animate(v, 3, 0).onComplete([&] { ++done; });
  EXPECT_FLOAT_EQ(v, 3);
  EXPECT_EQ(done, 0);
  frames(1);
  EXPECT_EQ(done, 1);
}

TEST_F(TweenTest, ZeroDurationWithADelayWaits) {
  float v = 0;
  animate(v, 3, 0, 0.25f);
  EXPECT_FLOAT_EQ(v, 0);
  // After 0.2 s the delay of 0.25 s still runs; the third frame, at 0.3 s, passes it.
  frames(2);
  EXPECT_FLOAT_EQ(v, 0);
  frames(1);
  EXPECT_FLOAT_EQ(v, 3);
}

TEST_F(TweenTest, KillByIdStopsWithoutCompleting) {
  float a = 0, b = 0;
  int done = 0;
  animate(a, 1, 1).setId("maskTween").onComplete([&] { ++done; });
  animate(b, 1, 1).setId("other");
  frames(2);
  // Returns how many animations it stopped; the one with the other id runs on to its end.
  EXPECT_EQ(tw().kill("maskTween"), 1);
  float frozen = a;
  frames(20);
  EXPECT_FLOAT_EQ(a, frozen);
  EXPECT_EQ(done, 0);
  EXPECT_FLOAT_EQ(b, 1);
}

TEST_F(TweenTest, CompletionRunsOnceAfterTheEndValue) {
  float v = 0;
  int done = 0;
  float seen = -1;
  animate(v, 2, 0.3f).onComplete([&] {
    ++done;
    seen = v;
  });
  // Runs well past the 0.3 s, so a second completion would be counted.
  frames(10);
  EXPECT_EQ(done, 1);
  EXPECT_FLOAT_EQ(seen, 2);
  EXPECT_EQ(tw().activeCount(), 0u);
}

TEST_F(TweenTest, LaterAnimationOfTheSamePropertyWritesLast) {
  float v = 0;
  animate(v, 100, 1).setEase(Ease::Linear);
  animate(v, -100, 1).setEase(Ease::Linear);
  // Halfway the first animation alone would write 50. A negative value shows that the second one
  // writes after it in the frame.
  frames(5);
  EXPECT_LT(v, 0);
}

TEST_F(TweenTest, AnimationOfAFreedNodeIsKilledSilently) {
  Node* n = engine.activeScene()->createNode("n");
  int done = 0;
  anim::moveLocal(n, {10, 0, 0}, 1).onComplete([&] { ++done; });
  frames(2);
  n->destroy();
  frames(20);  // would touch freed memory under ASan if it were not killed
  EXPECT_EQ(done, 0);
  EXPECT_EQ(tw().activeCount(), 0u);
}

TEST_F(TweenTest, SceneSwitchEndsAnimationsWithoutCallbacks) {
  float v = 0;
  int done = 0;
  animate(v, 1, 0.5f).onComplete([&] { ++done; });
  // One frame of 0.1 s leaves the animation unfinished when the scene goes, and v stays short of
  // 1.
  frames(1);
  engine.loadScene(1);
  frames(10);
  EXPECT_EQ(done, 0);
  EXPECT_LT(v, 1);
}

TEST_F(TweenTest, RotateZTakesTheShorterWayAndRotateByTheWholeWay) {
  Node* n = engine.activeScene()->createNode("n");
  n->setLocalEulerZ(350);
  anim::rotateZ(n, 10, 1).setEase(Ease::Linear);
  frames(5);
  EXPECT_NEAR(n->localEulerZ(), 0, 0.01);  // halfway of +20 degrees, not of -340
  Node* m = engine.activeScene()->createNode("m");
  anim::rotateZBy(m, 540, 1).setEase(Ease::Linear);
  frames(3);
  EXPECT_NEAR(m->localEulerZ(), 162, 0.01);  // 0.3 of 540
}

TEST_F(TweenTest, YoyoLoopsEndWhereTheyShould) {
  float v = 0;
  // Each pass takes 0.2 s. At 0.3 s the second pass is halfway back, at 0.5, and after 0.4 s the
  // value rests at its start, not at the target.
  animate(v, 1, 0.2f).setLoops(2, LoopMode::Yoyo).setEase(Ease::Linear);
  frames(3);
  EXPECT_NEAR(v, 0.5f, 1e-4);  // on the way back
  frames(3);
  EXPECT_FLOAT_EQ(v, 0);
}

}  // namespace
}  // namespace sw

namespace sw {
namespace {

// The handle is copied into the coroutine, but result, at and e are references and have to live
// until it has finished. Awaiting gives true on completion and false after a kill.
Routine awaitAnimation(TweenHandle h, int& result, double& at, Engine& e) {
  bool completed = co_await h;
  result = completed ? 1 : 0;
  at = e.time();
}

TEST_F(TweenTest, RoutinesAwaitAnAnimationUntilItCompletesOrIsKilled) {
  struct Case {
    const char* what;
    int kill;  // 0: runs to its end, 1: killed, 2: its target destroyed
    int expected;
  };
  for (Case c : {Case{"completes", 0, 1}, Case{"killed", 1, 0}, Case{"target destroyed", 2, 0}}) {
    engine.loadScene(0);
    frames(1);
    Node* n = engine.activeScene()->createNode("n");
    TweenHandle h = anim::scaleTo(n, {2, 2, 2}, 0.5f);
    // -1 stands for a routine that is still waiting, so neither outcome can pass by accident.
    int result = -1;
    double at = -1;
    double start = engine.time();
    engine.activeScene()->startRoutine(awaitAnimation(h, result, at, engine));
    frames(2);
    if (c.kill == 1) h.kill();
    if (c.kill == 2) n->destroy();
    frames(8);
    EXPECT_EQ(result, c.expected) << c.what;
    // It ends in the animation phase; the routine goes on in the next frame's routine phase.
    if (c.kill == 0) {
      EXPECT_NEAR(at - start, 0.6, 1e-6) << c.what;
    }
  }
  // An animation that has already ended is not waited for.
  float v = 0;
  TweenHandle instant = animate(v, 1, 0);
  int result = -1;
  double at = -1;
  engine.activeScene()->startRoutine(awaitAnimation(instant, result, at, engine));
  // Checked without running a frame: the routine starts inside startRoutine and passes the await
  // without suspending.
  EXPECT_EQ(result, 1);
}

}  // namespace
}  // namespace sw
