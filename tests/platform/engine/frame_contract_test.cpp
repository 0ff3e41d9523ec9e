// The order of the frame: creation, start, fixed and per-frame steps, destruction, scene switches.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace sw {
namespace {

// The record shared by the components, systems and observers below, in the order in which things
// ran. It is global, so SetUp empties it, and many tests empty it again after loading to drop the
// creation events.
std::vector<std::string> gEvents;

// Writes "tag:callback" for each call it gets. The tag has to come through the constructor,
// because onCreate uses it before addComponent returns.
class Recorder : public Behaviour<Recorder> {
 public:
  SW_COMPONENT(Recorder)
  explicit Recorder(std::string tag = "r") : tag(std::move(tag)) {}
  std::string tag;
  bool throwInFrame = false;

 protected:
  void onCreate() override { gEvents.push_back(tag + ":create"); }
  void onStart() override { gEvents.push_back(tag + ":start"); }
  void onFrame(float) override {
    // Recorded before the throw, so that a failing step still counts as having run.
    gEvents.push_back(tag + ":frame");
    if (throwInFrame) throw std::runtime_error("boom");
  }
  void onFixedStep(float) override { gEvents.push_back(tag + ":fixed"); }
  void onDestroy() override { gEvents.push_back(tag + ":destroy"); }
};

class FrameContractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gEvents.clear();
    // This setting lives outside the engine object and would outlast the test, so TearDown turns
    // it back on.
    log::setStderr(false);
  }
  void TearDown() override { log::setStderr(true); }
  Engine engine;
};

TEST_F(FrameContractTest, CreateRunsInsideTheCallAndStartBeforeTheFirstFrameStep) {
  engine.registerScene(0, "a", [](Scene& s) {
    auto* r = s.createNode("n")->addComponent<Recorder>("a");
    gEvents.push_back("after-add");
    r->tag = "a";
  });
  engine.loadScene(0);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"a:create", "after-add"}));
  gEvents.clear();
  // 0.01 s is less than one fixed step of 0.02 s, so no fixed event is due.
  engine.frame(0.01);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"a:start", "a:frame"}));
}

TEST_F(FrameContractTest, FixedStepsFollowGameTimeAndComeBeforeStartsAndFrames) {
  engine.registerScene(0, "a", [](Scene& s) { s.createNode("n")->addComponent<Recorder>("a"); });
  engine.loadScene(0);
  gEvents.clear();
  engine.frame(0.005);  // a component gets no fixed step before its start
  EXPECT_EQ(gEvents, (std::vector<std::string>{"a:start", "a:frame"}));
  gEvents.clear();
  engine.frame(0.045);  // 0.05 s in all: two whole 0.02 s steps, 0.01 carried over
  EXPECT_EQ(gEvents, (std::vector<std::string>{"a:fixed", "a:fixed", "a:frame"}));
  gEvents.clear();
  engine.frame(0.01);  // the carried 0.01 completes a third step
  EXPECT_EQ(gEvents, (std::vector<std::string>{"a:fixed", "a:frame"}));
  gEvents.clear();
  // One second would hold fifty steps of 0.02 s, far above the limit.
  engine.frame(1.0);  // a stall runs at most eight steps
  EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "a:fixed"), 8);
}

TEST_F(FrameContractTest, PerFrameStepsRunInCreationOrderAndSkipInactiveNodes) {
  engine.registerScene(0, "a", [](Scene& s) {
    Node* parent = s.createNode("p");
    // The component sits on a child, so switching off the parent must silence the tree below it as
    // well.
    parent->createChild("c")->addComponent<Recorder>("child");
    s.createNode("q")->addComponent<Recorder>("second");
  });
  engine.loadScene(0);
  engine.frame(0.01);
  gEvents.clear();
  engine.activeScene()->find("p")->setActive(false);
  // With the 0.01 s carried from the first frame this completes a fixed step, which is why second
  // gets one.
  engine.frame(0.01);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"second:fixed", "second:frame"}));
}

TEST_F(FrameContractTest, ComponentAddedToAnInactiveNodeStartsWhenItBecomesActive) {
  engine.registerScene(0, "a", [](Scene& s) {
    Node* n = s.createNode("n");
    n->setActive(false);
    n->addComponent<Recorder>("late");
  });
  engine.loadScene(0);
  gEvents.clear();
  engine.frame(0.01);
  EXPECT_TRUE(gEvents.empty());
  engine.activeScene()->find("n")->setActive(true);
  // The two frames together complete a fixed step, but fixed steps run before starts, so late does
  // not get one in the frame in which it starts.
  engine.frame(0.01);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"late:start", "late:frame"}));
}

TEST_F(FrameContractTest, AnExceptionEndsOnlyThatStep) {
  log::Capture logs;
  engine.registerScene(0, "a", [](Scene& s) {
    // bad is created first, so it throws before good has its turn in the same frame.
    s.createNode("bad")->addComponent<Recorder>("bad")->throwInFrame = true;
    s.createNode("good")->addComponent<Recorder>("good");
  });
  engine.loadScene(0);
  gEvents.clear();
  engine.frame(0.01);
  // The second frame shows that a component that threw is not switched off: bad must be called
  // again.
  engine.frame(0.01);
  EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "good:frame"), 2);
  EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "bad:frame"), 2);
  EXPECT_TRUE(logs.contains("Recorder of bad: onFrame failed: boom"));
}

TEST_F(FrameContractTest, DestructionIsDeferredToTheEndOfTheFrame) {
  engine.registerScene(0, "a", [](Scene& s) {
    Node* n = s.createNode("n");
    n->addComponent<Recorder>("a");
    n->createChild("kid")->addComponent<Recorder>("kid");
  });
  engine.loadScene(0);
  engine.frame(0.01);
  Node* n = engine.activeScene()->find("n");
  // A Watch does not keep its node alive; it reads as null once the node is gone.
  Watch<Node> watch(n);
  gEvents.clear();
  n->destroy();
  EXPECT_TRUE(watch.get() != nullptr);  // still there until the end of the frame
  engine.frame(0.01);
  // The parent's component goes before the child's. A fixed step falls due in this frame too, yet
  // no fixed or frame event appears: a node marked for destruction gets no more steps.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"a:destroy", "kid:destroy"}));
  EXPECT_EQ(watch.get(), nullptr);
  EXPECT_EQ(engine.activeScene()->find("n"), nullptr);
  EXPECT_EQ(engine.activeScene()->componentCount(), 0u);
}

// Class-level state: what one scene's objects leave behind is there for the next scene's objects.
class Handover : public Behaviour<Handover> {
 public:
  SW_COMPONENT(Handover)
  static inline std::string left;
  // What onCreate saw in left, kept apart because a later onDestroy overwrites left.
  static inline std::string found;
  std::string tag;
  explicit Handover(std::string t = "") : tag(std::move(t)) {}

 protected:
  void onCreate() override { found = left; }
  void onDestroy() override { left = tag + " was here"; }
};

TEST_F(FrameContractTest, SceneSwitchEndsRoutinesDelaysAndKeepsClassState) {
  // The delayed lambda can use a static without capturing it. Its value survives a repeated run of
  // the test, hence the separate reset.
  static int fired = 0;
  fired = 0;
  // Class-level strings outlive the engine, so leftovers of an earlier run could otherwise decide
  // the result.
  Handover::left = Handover::found = "";
  engine.registerScene(0, "a", [](Scene& s) {
    s.createNode("n")->addComponent<Recorder>("a");
    s.createNode("h")->addComponent<Handover>("a");
    s.delay(0.05, [] { ++fired; });
  });
  engine.registerScene(1, "b", [](Scene& s) {
    s.createNode("m")->addComponent<Recorder>("b");
    s.createNode("h")->addComponent<Handover>("b");
  });
  engine.loadScene(0);
  engine.frame(0.01);
  gEvents.clear();
  engine.loadScene(1);  // outside a frame: at once
  EXPECT_EQ(gEvents, (std::vector<std::string>{"a:destroy", "b:create"}));
  // Ten frames make 0.1 s, well past the 0.05 s delay of the old scene, so the delay would have
  // fired had it outlived the switch.
  for (int i = 0; i < 10; ++i) engine.frame(0.01);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(engine.activeScene()->buildIndex(), 1);
  // The old scene's objects were destroyed before the new ones were made, and what they left lives on.
  EXPECT_EQ(Handover::found, "a was here");
}

// Every phase of two frames, in order: platform systems, fixed steps, starts, per-frame steps, routines and
// delayed calls, animations, rendering, destruction.
class PhaseLog : public System {
 public:
  void onPhase(FramePhase phase, float) override {
    // Indexed by the numeric value of FramePhase, so the names must stay in the order of that
    // enumeration.
    static const char* names[] = {"events",     "after-fixed",   "after-starts", "after-frame", "routines",
                                  "animations", "before-render", "render",       "end-of-frame"};
    gEvents.push_back(std::string("phase:") + names[int(phase)]);
  }
};

class Leaver : public Behaviour<Leaver> {
 public:
  SW_COMPONENT(Leaver)

 protected:
  void onFrame(float) override {
    gEvents.push_back("leaver:frame");
    // destroy() just marks the node, so the component still exists while its own step returns;
    // onDestroy follows at the end of the frame.
    node().destroy();
  }
  void onDestroy() override { gEvents.push_back("leaver:destroy"); }
};

// A platform module whose step throws ends that step only; the frame and the next ones run.
class Thrower : public System {
 public:
  void onPhase(FramePhase phase, float) override {
    if (phase == FramePhase::Routines) throw std::runtime_error("decoder gave up");
  }
};

TEST_F(FrameContractTest, AnExceptionFromAPlatformStepEndsThatStepOnly) {
  engine.addSystem(std::make_unique<Thrower>());
  engine.registerScene(0, "a", [](Scene& s) { s.createNode("n")->addComponent<Recorder>("a"); });
  engine.loadScene(0);
  log::Capture capture;
  gEvents.clear();
  engine.frame(0.01);
  engine.frame(0.01);
  // The system throws in both frames, yet the component gets its usual calls. The second frame
  // reaches 0.02 s in all, which brings the one fixed step.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"a:start", "a:frame", "a:fixed", "a:frame"}));
  EXPECT_TRUE(capture.contains("decoder gave up"));
}

TEST_F(FrameContractTest, TwoFramesRunEveryPhaseInTheContractsOrder) {
  engine.addSystem(std::make_unique<PhaseLog>());
  engine.registerScene(0, "a", [](Scene& s) {
    s.createNode("n")->addComponent<Recorder>("a");
    s.createNode("l")->addComponent<Leaver>();
    // A delay of zero does not run within this call: it waits for the routine phase of the next
    // frame.
    s.delay(0, [] { gEvents.push_back("delay:0"); });
    // The routine runs up to its co_await during loading, so "routine:begin" is wiped by the clear
    // below and does not appear in the expected list. The lambda must not capture anything: its
    // closure dies with this statement, while the coroutine resumes later.
    s.startRoutine([]() -> Routine {
      gEvents.push_back("routine:begin");
      co_await nextFrame();
      gEvents.push_back("routine:resumed");
    }());
  });
  engine.loadScene(0);
  gEvents.clear();
  // Each frame of 0.02 s makes exactly one fixed step due; in the first, the recorder has not
  // started and misses it.
  engine.frame(0.02);
  engine.frame(0.02);
  const std::vector<std::string> expected = {
      // frame 1: nothing has started yet at the fixed step; delayed calls due, then routines
      "phase:events", "phase:after-fixed", "a:start", "phase:after-starts", "a:frame", "leaver:frame",
      "phase:after-frame", "delay:0", "routine:resumed", "phase:routines", "phase:animations",
      "phase:before-render", "phase:render", "phase:end-of-frame", "leaver:destroy",
      // frame 2: the leaver is gone
      "phase:events", "a:fixed", "phase:after-fixed", "phase:after-starts", "a:frame", "phase:after-frame",
      "phase:routines", "phase:animations", "phase:before-render", "phase:render", "phase:end-of-frame"};
  EXPECT_EQ(gEvents, expected);
}

TEST_F(FrameContractTest, LoadRequestedInAFrameSwitchesAtItsEndAndAsyncOneFrameLater) {
  engine.registerScene(0, "a", [](Scene& s) { s.createNode("n"); });
  engine.registerScene(1, "b", [](Scene& s) { s.createNode("m"); });
  engine.loadScene(0);
  // The reference to s stays valid for the delayed call, because a scene's pending delays end with
  // the scene.
  engine.registerScene(2, "c", [](Scene& s) { s.delay(0, [&s] { s.engine().loadScene(1); }); });
  engine.loadScene(2);
  engine.frame(0.01);  // the delay runs in this frame's routine phase; the switch at its end
  EXPECT_EQ(engine.activeScene()->buildIndex(), 1);
  // Between frames loadScene would switch at once. The async form returns an object whose done
  // turns true when the next frame has made the switch.
  auto load = engine.loadSceneAsync(0);
  EXPECT_FALSE(load->done);
  EXPECT_EQ(engine.activeScene()->buildIndex(), 1);  // the old scene runs one more frame
  engine.frame(0.01);
  EXPECT_TRUE(load->done);
  EXPECT_EQ(engine.activeScene()->buildIndex(), 0);
}

}  // namespace
}  // namespace sw

namespace sw {
namespace {

// Writes the steps into the same event list as the components, so that each step shows what ran in it.
class StepLog : public FrameStepObserver {
 public:
  void stepBegins(FrameStep step) override {
    // The step's number picks the name, so the list must follow the order of FrameStep. The '#'
    // sets steps apart from component events.
    static const char* const names[] = {"Events",     "Fixed",  "Starts",      "Frame",       "Routines",
                                        "Animations", "Render", "Destruction", "SceneSwitch", "Done"};
    gEvents.push_back(std::string("#") + names[int(step)]);
  }
};

TEST_F(FrameContractTest, AnObserverIsToldEachStepOfTheFrameAsItBegins) {
  engine.registerScene(0, "a", [](Scene& s) { s.createNode("n")->addComponent<Recorder>("a"); });
  engine.registerScene(1, "b", [](Scene&) {});
  engine.loadScene(0);
  StepLog steps;
  engine.setStepObserver(&steps);
  gEvents.clear();
  engine.frame(0.02);
  // A step is announced even if nothing runs in it, as with "#Fixed" here, where the component has
  // not started yet.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"#Events", "#Fixed", "#Starts", "a:start", "#Frame", "a:frame",
                                               "#Routines", "#Animations", "#Render", "#Destruction",
                                               "#SceneSwitch", "#Done"}));
  gEvents.clear();
  engine.loadSceneAsync(1);
  engine.frame(0.02);
  // The old scene ends as part of the switch, so "a:destroy" stands under "#SceneSwitch" and not
  // under "#Destruction".
  EXPECT_EQ(gEvents, (std::vector<std::string>{"#Events", "#Fixed", "a:fixed", "#Starts", "#Frame", "a:frame",
                                               "#Routines", "#Animations", "#Render", "#Destruction",
                                               "#SceneSwitch", "a:destroy", "#Done"}));
  // steps is a local object and dies before the fixture's engine, so the engine must let go of its
  // address first.
  engine.setStepObserver(nullptr);
}

}  // namespace
}  // namespace sw
