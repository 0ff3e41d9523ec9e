// Scripts: parsing, timing on the deterministic clock, pointer expansion and expectations.
#include "app/script.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/shared_object.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/input/input_system.h"
#include "platform/ui/ui_event_router.h"
#include "scenes/kit/page_builder.h"
#include "scenes/scenes.h"

namespace sw::app {
namespace {

// One pointer call made by a script, stamped with the engine's time when it arrived.
struct Event {
  PointerAction action;
  float x, y;
  double time;
};

// Each test gets its own engine and page, but every runScript call within one test shares them:
// the clock runs on from one script to the next and recorded events pile up until cleared.
class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scenes::resetApplicationState();
    // The page offers one node for each case the scripts address: Button is on screen, Hidden is
    // inactive, and Away is active but lies 5000 units to the side, out of view.
    engine.registerScene(0, "page", [](Scene& s) {
      scenes::PageBuilder b(s);
      b.coreObjects();
      auto canvas = b.canvas("Canvas");
      b.rect("Button", canvas).size(100, 100).at(-300, 400);
      b.rect("Hidden", canvas).size(100, 100).get()->node().setActive(false);
      b.rect("Away", canvas).size(100, 100).at(5000, 0);
      // Both buttons bring a child named bg and a btnScript component, so those bare names are
      // ambiguous on this page while paths such as One/bg are not. Removing one button would break
      // the ambiguity cases.
      b.button("One", canvas).bg("").at(0, -200);
      b.button("Two", canvas).bg("").at(0, -500);
    });
    input.setScreenSize(540, 960);
    engine.loadScene(0);
    // Pointer actions end here as records. They are not passed on to the input system, so a
    // scripted click presses nothing on the page.
    actions.pointer = [this](PointerAction a, float x, float y) {
      events.push_back({a, x, y, engine.time()});
    };
  }
  // Runs the script at 10 frames a second until it is done or fails; returns the runner's verdict.
  bool runScript(const std::string& text, std::string* failure = nullptr) {
    std::string error;
    auto commands = parseScript(text, error);
    // A script that does not parse fails the test here, even where the caller expects a false
    // result, and leaves the failure text and lastScriptError untouched. Parse errors are
    // therefore tested through parseScript directly.
    EXPECT_TRUE(commands) << error;
    if (!commands) return false;
    ScriptRunner runner(*commands, engine, actions, 0.1);
    // Commands due at once run before the first frame, at the engine's current time. After that,
    // each turn moves the clock first and then runs what has become due.
    runner.runDue();
    // The loop gives up after 200 frames, 20 seconds of engine time, and the verdict asks only
    // whether the runner failed. A script has to fit in that span for its last lines to be
    // checked.
    for (int i = 0; i < 200 && !runner.done() && !runner.failed() && !runner.quitRequested(); ++i) {
      engine.frame(0.1);
      runner.runDue();
    }
    if (failure) *failure = runner.failure();
    // Kept in the fixture because the runner ends with this call. It separates a script that is
    // itself wrong from a sound script whose click or expectation failed.
    lastScriptError = runner.scriptError();
    return !runner.failed();
  }
  Engine engine;
  // Bound to the engine's own input system while the fixture is constructed, so the engine must
  // stay declared above it.
  input::InputSystem& input = input::InputSystem::of(engine);
  ScriptActions actions;
  std::vector<Event> events;
  bool lastScriptError = false;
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
                        {"drag @a +1 +2 -1", "line 1"},
                        // Lines whose words do not fit their command: a bad script, not a failed run.
                        {"press 10", "line 1: press takes X Y or @NAME"},
                        {"click abc def", "line 1: click takes X Y or @NAME"},
                        {"click @", "line 1: click takes"},
                        {"move 1 2 3", "line 1: move takes"},
                        {"drag 10 10", "line 1: drag takes"},
                        {"drag @a +1", "line 1: drag takes"},
                        {"drag @a @b x", "line 1: drag takes"},
                        {"key", "line 1: key takes"},
                        {"where 10 20", "line 1: where takes @NAME"},
                        {"key k sideways", "line 1: key takes"},
                        {"accel 0 0 -1 4", "line 1: accel takes"},
                        {"camera look", "line 1: camera takes"},
                        {"camera spin 3", "line 1: camera takes"},
                        {"camera zoom x", "line 1: camera takes"},
                        {"camera look 99 1.2", "line 1: camera look takes a target 0 to 9, not 99"},
                        {"camera look 2.5 1.2", "line 1: camera look takes a target"},
                        {"camera look 3 0", "line 1: camera look takes a distance above 0"},
                        {"camera zoom 0", "line 1: camera zoom takes a factor above 0, not 0"},
                        {"camera zoom -1", "line 1: camera zoom takes a factor above 0, not -1"},
                        {"expect scene ==", "line 1: expect needs a value after =="},
                        {"expect scene < abc", "line 1: < compares numbers: abc is not a number"},
                        {"expect scene ~ 1 wide", "line 1: the tolerance wide"},
                        {"expect scene == 1 2", "line 1: expect has words left over"},
                        {"expect node[x] exists 1", "line 1: exists takes no value"},
                        {"expect shared.trackingAccess ?? true", "line 1: unknown operator ??"}};
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parseScript(c.text, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST_F(ScriptTest, ClickOnANodePressesAndReleasesThereOnSuccessiveFrames) {
  ASSERT_TRUE(runScript("at 0.5\nclick @Canvas/Button\n"));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].action, PointerAction::Down);
  // Five frames of 0.1 s bring the clock to 0.5, when the press is due. The release waits for the
  // next frame, at 0.6, so the page would see the pointer held for one frame.
  EXPECT_NEAR(events[0].time, 0.5, 1e-9);
  EXPECT_EQ(events[1].action, PointerAction::Up);
  EXPECT_NEAR(events[1].time, 0.6, 1e-9);
  // Where the UI shows the node's centre, also for the release.
  auto at = ui::screenPositionOf(*engine.activeScene()->find("Canvas/Button"));
  ASSERT_TRUE(at);
  EXPECT_FLOAT_EQ(events[0].x, at->x);
  EXPECT_FLOAT_EQ(events[1].x, at->x);
  EXPECT_FLOAT_EQ(events[1].y, at->y);
}

TEST_F(ScriptTest, WhereLogsThePixelsAPressWouldReach) {
  // In place before the script runs, so that the line logged by "where" is caught.
  log::Capture lines;
  ASSERT_TRUE(runScript("where @Canvas/Button\n"));
  EXPECT_TRUE(events.empty());
  auto at = ui::screenPositionOf(*engine.activeScene()->find("Canvas/Button"));
  ASSERT_TRUE(at);
  const std::string want = log::concat("where Canvas/Button ", at->x, " ", at->y);
  EXPECT_NE(lines.text().find(want), std::string::npos) << lines.text();
}

TEST_F(ScriptTest, DragMovesInEvenStepsToARelativeEnd) {
  // An end written with a plus sign counts from the start: from 10, 20 it is 10, 120. At 0.1 s a
  // frame, 0.2 s makes two moves of 50 pixels, to 70 and 120, and the release comes as an event of
  // its own at the end point.
  ASSERT_TRUE(runScript("drag 10 20 +0 +100 0.2\n"));
  ASSERT_EQ(events.size(), 4u);  // press, two moves, release
  EXPECT_FLOAT_EQ(events[1].y, 70);
  EXPECT_FLOAT_EQ(events[2].y, 120);
  EXPECT_EQ(events[3].action, PointerAction::Up);
  EXPECT_FLOAT_EQ(events[3].y, 120);
}

TEST_F(ScriptTest, ClicksOnNodesThatAreNotShownFailAndUnknownNamesAreScriptErrors) {
  struct Case {
    const char* script;
    const char* failure;
    bool scriptError;
  };
  // A node that exists but is not shown makes the run fail, while a name that matches no node
  // makes the script itself wrong. The failure text quotes the command with its line, as the row
  // starting with a wait shows.
  const Case cases[] = {
      {"click @Canvas/Hidden\n", "Canvas/Hidden is not shown on the screen", false},
      {"click @Away\n", "Away is not shown on the screen", false},
      {"wait 0.1\nclick @Canvas/Nothing\n",
       "script line 2 (click @Canvas/Nothing): no node named Canvas/Nothing", true},
      {"click @Button.x\n", "no node named Button.x", true},
      {"drag @Button @Nothing\n", "no node named Nothing", true},
      {"where @Canvas/Hidden\n", "Canvas/Hidden is not shown on the screen", false},
      {"where @Nothing\n", "no node named Nothing", true},
  };
  for (const Case& c : cases) {
    std::string failure;
    EXPECT_FALSE(runScript(c.script, &failure)) << c.script;
    EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
    EXPECT_EQ(lastScriptError, c.scriptError) << c.script;
  }
  // Emptied first, so that the two events counted are this click's press and release. The bare
  // name Button works here without its path because only one node has it.
  events.clear();
  EXPECT_TRUE(runScript("click @Button\n"));
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(ScriptTest, ExpectationsReadTheSnapshot) {
  // Time is compared with a tolerance because ten steps of 0.1 need not add up to exactly 1. A
  // number after a list field picks an element, so localScale.0 is the first.
  EXPECT_TRUE(
      runScript("at 1\nexpect scene == 0\nexpect shared.trackingAccess == true\n"
                "expect shared.characterNumber == 0\nexpect time ~ 1 0.001\n"
                "expect node[Tools] exists\nexpect node[Nope] missing\n"
                "expect node[SharedObject].localScale.0 == 1\nexpect shared.histoiresLus == \"\"\n"));
  std::string failure;
  EXPECT_FALSE(runScript("expect shared.characterNumber == 2\n", &failure));
  EXPECT_NE(failure.find("actual value 0"), std::string::npos) << failure;
  // A part that looks like a number but is not a usable index must be reported as a missing field,
  // not converted.
  EXPECT_FALSE(runScript("expect node[SharedObject].localScale.1e300 == 1\n", &failure));
  EXPECT_NE(failure.find("no field 1e300"), std::string::npos) << failure;
  EXPECT_FALSE(runScript("expect node[SharedObject].localScale.0.5 == 1\n", &failure));
  EXPECT_FALSE(runScript("expect node[SharedObject].nothing == 1\n", &failure));
  EXPECT_NE(failure.find("no field nothing"), std::string::npos) << failure;
}

TEST_F(ScriptTest, InputTheRunCannotGiveFailsClearly) {
  // Emptied before the runner is made, as in a run without a pointer. The press must then end in a
  // message and not in a call to an empty function.
  actions.pointer = nullptr;
  std::string failure;
  EXPECT_FALSE(runScript("press 1 1\n", &failure));
  EXPECT_NE(failure.find("no pointer input"), std::string::npos);
}

TEST_F(ScriptTest, ExpectationsNameNodesAndFieldsOrEndTheRunWithAScriptError) {
  // Values can be reached through a component's name, a node's full path, or the end of that path
  // when it fits one node. Checking that Nobody is missing passes, whereas reading a field of
  // Nobody is a script error in the table below.
  EXPECT_TRUE(runScript(
      "expect SharedObject.themeColorId == 0\nexpect node[Canvas/One/bg] exists\n"
      "expect node[One/bg].components.Image.raycastTarget == true\n"
      "expect node[Nobody] missing\nexpect node[Canvas/Two].components.btnScript.isText == false\n"));
  struct Case {
    const char* line;
    const char* failure;
    bool scriptError;
  };
  // The flag depends on how the value is addressed. An unknown field after a component name or
  // after "shared" is a script error, but an unknown field of a node that was found counts as a
  // failed expectation, as does a wrong value.
  const Case cases[] = {
      {"expect btnScript.color == 1", "the name btnScript is ambiguous: 2 components", true},
      {"expect Tools.nothing == 1", "Tools has no field nothing", true},
      {"expect Nobody.field == 1", "no component Nobody in the scene", true},
      {"expect whatever == 1", "unknown value whatever", true},
      {"expect node[bg] exists", "the name bg is ambiguous: 2 nodes", true},
      {"expect node[Nobody].active == true", "no node named Nobody", true},
      {"expect node[btnScript.bg] exists", "ambiguous", true},
      {"expect shared.nosuch == 1", "no field nosuch", true},
      {"expect node[Canvas/One].active == false", "actual value true", false},
      {"expect node[Canvas/One].nothing == 1", "no field nothing", false},
      {"expect node[Canvas/One] missing", "it exists", false},
  };
  for (const Case& c : cases) {
    std::string failure;
    EXPECT_FALSE(runScript(std::string(c.line) + "\n", &failure)) << c.line;
    EXPECT_NE(failure.find(c.failure), std::string::npos) << c.line << ": " << failure;
    EXPECT_NE(failure.find("script line 1"), std::string::npos) << failure;
    EXPECT_EQ(lastScriptError, c.scriptError) << c.line;
  }
}

}  // namespace
}  // namespace sw::app
