// A headless run of a home-like page driven by a script that clicks a button by its node path.
#include <gtest/gtest.h>

#include "app/script.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "navigation/btn_script.h"
#include "navigation/scene_transitions.h"
#include "platform/engine/log.h"
#include "platform/input/input_system.h"
#include "platform/storage/storage.h"
#include "platform/ui/pointer_events.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_event_router.h"

namespace sw::app {
namespace {

void buildHome(Scene& s) {
  s.createNode("SharedObject")->addComponent<SharedObject>();
  s.createNode("Tools")->addComponent<Tools>();
  Node* camNode = s.createNode("Main Camera");
  auto* cam = camNode->addComponent<ui::Camera>();
  Node* canvas = s.createNode("Canvas");
  canvas->addComponent<ui::RectTransform>();
  canvas->addComponent<ui::Canvas>()->camera = cam;
  Node* menu = s.createNode("Menu", canvas);
  menu->addComponent<ui::RectTransform>()->setAnchors({0, 0}, {1, 1});
  menu->getComponent<ui::RectTransform>()->setSizeDelta({0, 0});
  auto* menuCanvas = menu->addComponent<ui::Canvas>();
  Node* loader = s.createNode("LoaderTransition", canvas);
  loader->setActive(false);

  Node* button = s.createNode("btnTwo", menu);
  button->addComponent<ui::RectTransform>()->setSizeDelta({300, 300});
  button->getComponent<ui::RectTransform>()->setAnchoredPosition({300, -400});
  Node* bg = s.createNode("bg", button);
  bg->addComponent<ui::RectTransform>()->setSizeDelta({300, 300});
  auto* btn = button->addComponent<btnScript>();
  btn->bg = bg->addComponent<ui::Image>();
  btn->mainCamera = cam;
  btn->canvasParent = menuCanvas;
  auto& wiring = ui::bindingsOf(*button);
  wiring.bind(ui::PointerEventKind::Down, &btnScript::onDown);
  wiring.bind(ui::PointerEventKind::Up, &btnScript::onUp);
  wiring.bind(ui::PointerEventKind::Click, &btnScript::onClick);
  Scene* scene = &s;
  btn->onTransition([scene, cam, loader] {
    SharedObject::setCharacterNumber(2);
    TransitionObjects objects;
    objects.mainCamera = cam;
    transitions::homeLeave(*scene, objects, loader, nullptr, nullptr, nullptr);
  });
}

TEST(ButtonJourney, ScriptClicksAButtonByItsPathAndReachesTheScan) {
  SharedObject::resetClassState();
  auto text = storage::readFile(STORYWALL_SOURCE_DIR "/tests/journeys/button_click.script");
  ASSERT_TRUE(text);
  std::string error;
  auto commands = host::parseScript(*text, error);
  ASSERT_TRUE(commands) << error;

  Engine engine;
  auto& input = input::InputSystem::of(engine);
  ui::UiEventRouter::install(engine);
  engine.registerScene(0, "home", buildHome);
  engine.registerScene(1, "scan", [](Scene& s) { s.createNode("SharedObject")->addComponent<SharedObject>(); });

  // The same wiring as the host's: script pointer lines go through the input system.
  host::ScriptActions actions;
  actions.pointer = [&input](host::PointerAction a, float x, float y) {
    if (a == host::PointerAction::Press) input.pointerDown(0, x, y);
    else if (a == host::PointerAction::Move) input.pointerMove(0, x, y);
    else input.pointerUp(0, x, y);
  };
  actions.nodeScreenPosition = [&engine](const std::string& path) { return ui::screenPositionOfPath(engine, path); };
  const double step = 1.0 / 60;
  host::ScriptRunner runner(std::move(*commands), engine, actions, step);
  engine.loadScene(0);
  runner.runDue();
  for (int frame = 1; !runner.failed() && !runner.done() && frame < 600; ++frame) {
    engine.frame(double(frame) * step - engine.time());
    runner.runDue();
  }
  EXPECT_FALSE(runner.failed()) << runner.failure();
  EXPECT_TRUE(runner.done());
  SharedObject::resetClassState();
}

}  // namespace
}  // namespace sw::app
