// Scripts: parsing, timing on the deterministic clock, pointer expansion and expectations.
#include <gtest/gtest.h>

#include <vector>

#include "app/script.h"
#include "core/shared_object.h"
#include "scenes/scenes.h"

namespace sw::host {
namespace {

struct Event {
  PointerAction action;
  float x, y;
  double time;
};

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scenes::resetApplicationState();
    scenes::registerAll(engine);
    engine.loadScene(0);
    actions.pointer = [this](PointerAction a, float x, float y) { events.push_back({a, x, y, engine.time()}); };
    actions.nodeScreenPosition = [](const std::string& path) -> std::optional<Vec2> {
      if (path == "Canvas/Button") return Vec2{100, 200};
      return std::nullopt;
    };
  }
  // Runs the script at 10 frames a second until it is done or fails; returns the runner's verdict.
  bool runScript(const std::string& text, std::string* failure = nullptr) {
    std::string error;
    auto commands = parseScript(text, error);
    EXPECT_TRUE(commands) << error;
    if (!commands) return false;
    ScriptRunner runner(*commands, engine, actions, 0.1);
    runner.runDue();
    for (int i = 0; i < 200 && !runner.done() && !runner.failed() && !runner.quitRequested(); ++i) {
      engine.frame(0.1);
      runner.runDue();
    }
    if (failure) *failure = runner.failure();
    return !runner.failed();
  }
  Engine engine;
  ScriptActions actions;
  std::vector<Event> events;
};

TEST_F(ScriptTest, ParseErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {{"at 1\nat 0.5\n", "line 2"},
                        {"# c\nfly 1 2\n", "line 2: unknown command 'fly'"},
                        {"wait -1", "line 1"},
                        {"accel x 1", "line 1"},
                        {"expect scene", "line 1"},
                        {"at 1e308", "line 1"},
                        {"wait 1\nwait 1e308", "line 2"},
                        {"wait 80000\nwait 80000", "line 2"},
                        {"drag 0 0 10 10 1000000", "line 1"},
                        {"drag @a +1 +2 -1", "line 1"}};
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parseScript(c.text, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST_F(ScriptTest, ClickOnANodePressesAndReleasesThereOnSuccessiveFrames) {
  ASSERT_TRUE(runScript("at 0.5\nclick @Canvas/Button\n"));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].action, PointerAction::Press);
  EXPECT_NEAR(events[0].time, 0.5, 1e-9);
  EXPECT_EQ(events[1].action, PointerAction::Release);
  EXPECT_NEAR(events[1].time, 0.6, 1e-9);
  EXPECT_FLOAT_EQ(events[1].x, 100);
  EXPECT_FLOAT_EQ(events[1].y, 200);
}

TEST_F(ScriptTest, DragMovesInEvenStepsToARelativeEnd) {
  ASSERT_TRUE(runScript("drag 10 20 +0 +100 0.2\n"));
  ASSERT_EQ(events.size(), 4u);  // press, two moves, release
  EXPECT_FLOAT_EQ(events[1].y, 70);
  EXPECT_FLOAT_EQ(events[2].y, 120);
  EXPECT_EQ(events[3].action, PointerAction::Release);
  EXPECT_FLOAT_EQ(events[3].y, 120);
}

TEST_F(ScriptTest, ClickOnAMissingNodeFails) {
  std::string failure;
  EXPECT_FALSE(runScript("click @Canvas/Nothing\n", &failure));
  EXPECT_NE(failure.find("script line 1"), std::string::npos);
}

TEST_F(ScriptTest, ExpectationsReadTheSnapshot) {
  EXPECT_TRUE(runScript("at 1\nexpect scene == 0\nexpect shared.trackingAccess == true\n"
                        "expect shared.coefTimeIntro ~ 1 0.001\nexpect time ~ 1 0.001\n"
                        "expect node[Tools] exists\nexpect node[Nope] missing\n"
                        "expect node[SharedObject].localScale.0 == 1\nexpect shared.histoiresLus == \"\"\n"));
  std::string failure;
  EXPECT_FALSE(runScript("expect shared.characterNumber == 2\n", &failure));
  EXPECT_NE(failure.find("actual value 0"), std::string::npos) << failure;
  EXPECT_FALSE(runScript("expect node[SharedObject].localScale.1e300 == 1\n", &failure));
  EXPECT_NE(failure.find("no field 1e300"), std::string::npos) << failure;
  EXPECT_FALSE(runScript("expect node[SharedObject].localScale.0.5 == 1\n", &failure));
  EXPECT_FALSE(runScript("expect node[SharedObject].nothing == 1\n", &failure));
  EXPECT_NE(failure.find("no field nothing"), std::string::npos) << failure;
}

TEST_F(ScriptTest, InputTheRunCannotGiveFailsClearly) {
  actions.pointer = nullptr;
  std::string failure;
  EXPECT_FALSE(runScript("press 1 1\n", &failure));
  EXPECT_NE(failure.find("no pointer input"), std::string::npos);
}

}  // namespace
}  // namespace sw::host
