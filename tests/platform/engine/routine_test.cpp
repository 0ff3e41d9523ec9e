// Routines and delayed calls on the deterministic clock.
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/engine.h"

namespace sw {
namespace {

class RoutineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.registerScene(0, "a", [](Scene&) {});
    engine.loadScene(0);
  }
  Scene& scene() { return *engine.activeScene(); }
  // One frame is 1/60 s unless a test says otherwise.
  void frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) engine.frame(dt);
  }
  Engine engine;
};

TEST_F(RoutineTest, DelayOfZeroNeverRunsInsideTheCall) {
  int calls = 0;
  scene().delay(0, [&] { ++calls; });
  // Even a delay of 0 waits for the next frame, so a caller can finish its own work before the
  // callback runs. The three extra frames show that it fires once.
  EXPECT_EQ(calls, 0);
  frames(1);
  EXPECT_EQ(calls, 1);
  frames(3);
  EXPECT_EQ(calls, 1);
}

TEST_F(RoutineTest, DelayFiresOnTheFirstFrameAtOrPastItsTime) {
  struct Case {
    double delay;
    int frameOfCall;  // 1-based frame at 60 fps
  };
  // The frame is the delay times 60, rounded up: 0.02 s is 1.2 frames and fires on frame 2. 0.35 s
  // is exactly 21 frames, so rounding in the summed clock must not push it to 22.
  for (Case c : {Case{0.35, 21}, Case{0.5, 30}, Case{1.0 / 60, 1}, Case{0.02, 2}}) {
    // A new engine for each case starts the frame count at 0, so frameCount can be compared
    // directly.
    Engine e;
    e.registerScene(0, "a", [](Scene&) {});
    e.loadScene(0);
    int firedAt = -1;
    e.activeScene()->delay(c.delay, [&] { firedAt = int(e.frameCount()); });
    for (int i = 0; i < 40 && firedAt < 0; ++i) e.frame(1.0 / 60);
    EXPECT_EQ(firedAt, c.frameOfCall) << "delay " << c.delay;
  }
}

TEST_F(RoutineTest, CancelledOrFinishedHandlesAreHarmless) {
  int calls = 0;
  RoutineHandle h = scene().delay(0.1, [&] { ++calls; });
  EXPECT_TRUE(h.running());
  h.cancel();
  frames(20);
  EXPECT_EQ(calls, 0);
  RoutineHandle done = scene().delay(0, [&] { ++calls; });
  frames(1);
  EXPECT_FALSE(done.running());
  // Cancelling a finished routine or an empty handle does nothing. The single call counted comes
  // from the second delay.
  done.cancel();
  RoutineHandle().cancel();
  EXPECT_EQ(calls, 1);
}

TEST_F(RoutineTest, RoutineWaitsForFramesSecondsAndConditions) {
  std::vector<uint64_t> marks;
  bool gate = false;
  // The captures live in the lambda object, not in the coroutine, so body must stay alive until
  // the routine has ended; a temporary lambda would leave it with dangling references.
  auto body = [&]() -> Routine {
    marks.push_back(engine.frameCount());
    co_await nextFrame();
    marks.push_back(engine.frameCount());
    co_await waitSeconds(0.1);
    marks.push_back(engine.frameCount());
    co_await waitUntil([&] { return gate; });
    marks.push_back(engine.frameCount());
  };
  scene().startRoutine(body());
  EXPECT_EQ(marks, (std::vector<uint64_t>{0}));  // ran up to its first wait inside the call
  frames(1);                                     // frame 1: after next frame
  frames(6);                                     // 0.1 s after frame 1 is frame 7
  EXPECT_EQ(marks, (std::vector<uint64_t>{0, 1, 7}));
  frames(2);
  // The gate opens after frame 9, and the condition is looked at again in frame 10, which is the
  // last mark.
  gate = true;
  frames(1);
  EXPECT_EQ(marks, (std::vector<uint64_t>{0, 1, 7, 10}));
  EXPECT_EQ(scene().runningRoutines(), 0u);
}

TEST_F(RoutineTest, RoutineOfAFreedOwnerEnds) {
  Node* owner = scene().createNode("owner");
  int calls = 0;
  scene().delay(
      0.05, [&] { ++calls; }, owner);
  // The delay is due after three frames, so ten frames would show the call if the owner's end had
  // not dropped it.
  owner->destroy();
  frames(10);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace sw
