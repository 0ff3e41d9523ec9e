// A headless run of a home-like page driven by a script that clicks a button by its node path.
#include <gtest/gtest.h>

#include "app/script.h"
#include "app/script_wiring.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "navigation/btn_script.h"
#include "navigation/scene_transitions.h"
#include "platform/engine/log.h"
#include "platform/input/input_system.h"
#include "platform/storage/storage.h"
#include "platform/ui/pointer_events.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui_event_router.h"
#include "scenes/kit/page_builder.h"

namespace sw {
namespace {

void buildHome(Scene& s) {
  scenes::PageBuilder b(s);
  b.coreObjects();
  ui::Camera* cam = b.mainCamera();
  auto canvas = b.canvas("Canvas").camera(cam);
  auto menu = b.canvas("Menu", canvas);
  Node* loader = b.node("LoaderTransition", canvas);
  loader->setActive(false);
  auto button = b.button("btnTwo", menu).bg("").transition(cam, menu.get()).size(300, 300).at(300, -400);
  Scene* scene = &s;
  button.get()->onTransition([scene, cam, loader] {
    core::SharedObject::setCharacterNumber(2);
    navigation::TransitionObjects objects;
    objects.mainCamera = cam;
    navigation::transitions::homeLeave(*scene, objects, loader, nullptr, nullptr, nullptr);
  });
}

// A reading-like page: a scroll view holding a long column of text.
void buildList(Scene& s) {
  scenes::PageBuilder b(s);
  b.coreObjects();
  auto canvas = b.canvas("Canvas");
  b.scroll("Scroll", canvas).size(1536, 2000).contentLength(6000);
}

// Runs a script of this folder on the engine as the headless host does; returns the runner's failure.
std::string runScript(const char* file, const std::function<void(Engine&)>& registerScenes) {
  auto text = storage::readFile(std::string(STORYWALL_SOURCE_DIR "/tests/journeys/") + file);
  if (!text) return std::string("cannot read ") + file;
  std::string error;
  auto commands = app::parseScript(*text, error);
  if (!commands) return error;

  Engine engine;
  auto& input = input::InputSystem::of(engine);
  ui::UiEventRouter::install(engine);
  registerScenes(engine);
  // The host's own wiring: script lines reach the input system as in a run of the application.
  app::ScriptActions actions = app::scriptActions(input, nullptr);
  const double step = 1.0 / 60;
  app::ScriptRunner runner(std::move(*commands), engine, actions, step);
  engine.loadScene(0);
  runner.runDue();
  for (int frame = 1; !runner.failed() && !runner.done() && frame < 1200; ++frame) {
    engine.frame(double(frame) * step - engine.time());
    runner.runDue();
  }
  if (runner.failed()) return runner.failure();
  return runner.done() ? "" : "the script did not finish";
}

TEST(ButtonJourney, ScriptClicksAButtonByItsPathAndReachesTheScan) {
  core::SharedObject::resetClassState();
  EXPECT_EQ(runScript("button_click.script",
                      [](Engine& e) {
                        e.registerScene(0, "home", buildHome);
                        e.registerScene(1, "scan", [](Scene& s) {
                          s.createNode("SharedObject")->addComponent<core::SharedObject>();
                        });
                      }),
            "");
  core::SharedObject::resetClassState();
}

TEST(ScrollJourney, ScriptDragsAListByItsPathAndItGlidesAndSpringsBack) {
  core::SharedObject::resetClassState();
  EXPECT_EQ(runScript("scroll_drag.script", [](Engine& e) { e.registerScene(0, "list", buildList); }), "");
  core::SharedObject::resetClassState();
}

}  // namespace
}  // namespace sw
