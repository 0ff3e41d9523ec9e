// Routines that await other routines and pending values, and routines owned by a component or node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/pending.h"

namespace sw {
namespace {

class Page : public Behaviour<Page> {
 public:
  SW_COMPONENT(Page)
};

class RoutineAwaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.registerScene(0, "a", [](Scene&) {});
    engine.registerScene(1, "b", [](Scene&) {});
    engine.loadScene(0);
  }
  Scene& scene() { return *engine.activeScene(); }
  // Each frame is 0.1 s, so waits convert to frames by tenths: 0.2 s is two frames.
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame(0.1);
  }
  Engine engine;
  std::vector<std::string> log;
};

// The name is taken by value because the coroutine keeps its parameters past the call that created
// it. log and e are references and must outlive the routine.
Routine step(std::vector<std::string>& log, Engine& e, std::string name, double seconds) {
  log.push_back(name + " starts f" + std::to_string(e.frameCount()));
  co_await waitSeconds(seconds);
  log.push_back(name + " ends f" + std::to_string(e.frameCount()));
}

Routine sequence(std::vector<std::string>& log, Engine& e) {
  co_await step(log, e, "a", 0.2);
  co_await step(log, e, "b", 0.1);
  log.push_back("done f" + std::to_string(e.frameCount()));
}

TEST_F(RoutineAwaitTest, AwaitedRoutinesRunInTurnWithoutAFrameBetween) {
  // The routine runs up to its first wait inside this call, so "a starts" is logged at frame 0.
  scene().startRoutine(sequence(log, engine));
  EXPECT_EQ(log, (std::vector<std::string>{"a starts f0"}));
  frames(3);
  // b starts in frame 2, where a ends, and "done" shares frame 3 with b's end: handing control
  // back to the caller costs no extra frame.
  EXPECT_EQ(log,
            (std::vector<std::string>{"a starts f0", "a ends f2", "b starts f2", "b ends f3", "done f3"}));
  EXPECT_EQ(scene().runningRoutines(), 0u);
}

// The co_return makes this a coroutine although it never waits.
Routine instant(int& n) {
  ++n;
  co_return;
}

Routine awaitsInstant(int& n, bool& after) {
  co_await instant(n);
  co_await instant(n);
  after = true;
}

TEST_F(RoutineAwaitTest, AnAwaitedRoutineThatNeverWaitsLetsTheCallerGoOnAtOnce) {
  int n = 0;
  bool after = false;
  scene().startRoutine(awaitsInstant(n, after));
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(after);
}

Routine outer(std::vector<std::string>& log, Engine& e) {
  co_await step(log, e, "inner", 1.0);
  log.push_back("outer goes on");
}

TEST_F(RoutineAwaitTest, CancellingTheCallerEndsTheAwaitedRoutine) {
  RoutineHandle h = scene().startRoutine(outer(log, engine));
  // Two frames leave the inner wait of 1 s unfinished. The 20 frames after the cancel go well past
  // its end, so a surviving inner routine would log "inner ends".
  frames(2);
  h.cancel();
  frames(20);
  EXPECT_EQ(log, (std::vector<std::string>{"inner starts f0"}));
  EXPECT_EQ(scene().runningRoutines(), 0u);
}

Routine waitFor(RoutineHandle other, bool& after) {
  co_await other;
  after = true;
}

TEST_F(RoutineAwaitTest, AHandleCanBeAwaited) {
  RoutineHandle slow = scene().delay(0.5, [] {});
  bool after = false;
  scene().startRoutine(waitFor(slow, after));
  // The delay of 0.5 s is due in the fifth frame: four frames are too few, and two more pass it.
  frames(4);
  EXPECT_FALSE(after);
  frames(2);
  EXPECT_TRUE(after);
  bool afterEmpty = false;
  // An empty handle counts as finished, so awaiting it must not hang the routine.
  scene().startRoutine(waitFor(RoutineHandle(), afterEmpty));
  frames(1);
  EXPECT_TRUE(afterEmpty);
}

// The Pending is passed by value, yet resolving the test's own object wakes the routine: copies
// share one result.
Routine awaitValue(Pending<std::string> p, std::string& out, Engine& e, uint64_t& frame) {
  out = co_await p;
  frame = e.frameCount();
}

TEST_F(RoutineAwaitTest, PendingValuesResumeTheRoutineOnTheFrameAfterTheyArrive) {
  Pending<std::string> p;
  std::string got;
  uint64_t at = 0;
  scene().startRoutine(awaitValue(p, got, engine, at));
  frames(3);
  EXPECT_EQ(got, "");
  p.resolve("story");
  // The first value wins; resolving again changes nothing.
  p.resolve("ignored");
  frames(1);
  EXPECT_EQ(got, "story");
  // The value arrives between frames 3 and 4, and the routine takes it up in frame 4, not inside
  // resolve.
  EXPECT_EQ(at, 4u);
  // One that is already there does not wait.
  std::string now;
  scene().startRoutine(awaitValue(p, now, engine, at));
  EXPECT_EQ(now, "story");
}

TEST_F(RoutineAwaitTest, DelaysAndRoutinesOfAComponentEndWithIt) {
  Node* holder = scene().createNode("holder");
  auto* page = holder->addComponent<Page>();
  auto* other = scene().createNode("other")->addComponent<Page>();
  // The two callbacks add different amounts, so the final 10 shows that the other page's call ran
  // and this page's did not.
  int fired = 0;
  page->callLater(0.3, [&] { ++fired; });
  RoutineHandle r = page->startRoutine(outer(log, engine));
  other->callLater(0.3, [&] { fired += 10; });
  frames(1);
  // Destroyed this frame: nothing of it runs in the routine phase, even before it is freed.
  holder->destroy();
  // Both pointers can still be read here, because destroyed objects are freed at the end of a
  // frame and none has passed yet.
  EXPECT_TRUE(page->destroyed() || holder->destroyed());
  frames(20);
  EXPECT_EQ(fired, 10);
  EXPECT_FALSE(r.running());
  EXPECT_EQ(log, (std::vector<std::string>{"inner starts f0"}));
}

TEST_F(RoutineAwaitTest, ADestroyedComponentAloneEndsItsDelaysButNotItsNodes) {
  Node* holder = scene().createNode("holder");
  auto* page = holder->addComponent<Page>();
  int fired = 0;
  page->callLater(0.3, [&] { ++fired; });
  scene().delay(
      0.3, [&] { fired += 10; }, holder);
  // Destroys the component alone. The delay owned by the node lives on and adds its 10, while the
  // component's own delay is dropped.
  holder->destroyComponent(page);
  // An owner that is destroyed (not yet freed) starts nothing.
  EXPECT_FALSE(page->callLater(0.1, [&] { fired += 100; }).running());
  frames(5);
  EXPECT_EQ(fired, 10);
}

TEST_F(RoutineAwaitTest, ASceneSwitchEndsAwaitingRoutinesWithoutRunningThem) {
  Pending<std::string> p;
  std::string got = "untouched";
  uint64_t at = 0;
  scene().startRoutine(awaitValue(p, got, engine, at));
  scene().startRoutine(outer(log, engine));
  engine.loadScene(1);
  // The value arrives after the switch, when the waiting routine has already ended, so got keeps
  // its first text.
  p.resolve("late");
  frames(20);
  EXPECT_EQ(got, "untouched");
  EXPECT_EQ(log, (std::vector<std::string>{"inner starts f0"}));
}

}  // namespace
}  // namespace sw
