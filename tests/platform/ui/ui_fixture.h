// A scene with a root canvas on a 540 x 960 screen, for UI tests.
#pragma once
#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/input/input_system.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_event_router.h"
#include "scenes/kit/page_builder.h"

namespace sw::ui::testing {

struct UiFixture : ::testing::Test {
  Engine engine;
  input::InputSystem& input = input::InputSystem::of(engine);
  UiEventRouter& router = UiEventRouter::install(engine);
  Scene* scene = nullptr;
  Node* canvas = nullptr;

  void SetUp() override {
    engine.registerScene(0, "test", [](Scene&) {});
    engine.loadScene(0);
    scene = engine.activeScene();
    canvas = scenes::PageBuilder(*scene).canvas("Canvas");
  }

  // An image of that size centred at (x, y) canvas units below parent (the canvas when none).
  Node* image(const char* name, float x, float y, float w, float h, Node* parent = nullptr) {
    return scenes::PageBuilder(*scene).image(name, parent ? parent : canvas).size(w, h).at(x, y);
  }

  // Canvas units to screen pixels on the 540 x 960 screen (1536 units wide).
  static Vec2 px(float x, float y) {
    float k = 540.0f / 1536.0f;
    return {270 + x * k, 480 - y * k};
  }
  void frame(double dt = 1.0 / 60) { engine.frame(dt); }
  void press(Vec2 p) {
    input.pointerDown(0, p.x, p.y);
    frame();
  }
  void moveTo(Vec2 p) {
    input.pointerMove(0, p.x, p.y);
    frame();
  }
  void release(Vec2 p) {
    input.pointerUp(0, p.x, p.y);
    frame();
  }
};

}  // namespace sw::ui::testing
