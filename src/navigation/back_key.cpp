#include "navigation/back_key.h"

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/input/input_system.h"

namespace sw::navigation {

btnScript* BackKey::target() const {
  for (const auto& b : buttons) {
    btnScript* button = b.get();
    if (!button || !button->node().activeInHierarchy()) continue;
    // A panel closed by shrinking keeps its nodes active at scale 0.
    const Vec3 s = button->node().worldScale();
    if (s.x > 0.01f && s.y > 0.01f) return button;
  }
  return nullptr;
}

void BackKey::onFrame(float) {
  auto& input = input::InputSystem::of(engine());
  btnScript* button = target();
  // The browser's back button goes to the application while this would press something.
  goesSomewhere = button != nullptr;
  if (goesSomewhere) input.backTargetShown();
  int n = input.takeBackPresses();
  // Two presses in one frame are one: the button would ignore the second anyway.
  if (n == 0 || !button) return;
  ++presses;
  lastPressed = button;
  log::info("back key: ", button->node().name());
  button->onClick();
}

void BackKey::visitFields(FieldVisitor& v) {
  v.field("buttons", buttons);
  v.field("goesSomewhere", goesSomewhere);
  v.field("presses", presses);
  v.field("lastPressed", lastPressed);
}

}  // namespace sw::navigation
