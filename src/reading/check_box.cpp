/*
 * Runs a two-state switch. Clicks and long enough sideways drags both end in onAction(), which
 * closes the access gate, queues the tweens for every part present, flips the state and calls the
 * callback for the side it reached. The gate opens again when the longest tween completes, so one
 * gesture cannot start a second toggle over a running one.
 */
#include "reading/check_box.h"

#include <cmath>
#include <stdexcept>

#include "core/shared_object.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/input/input_system.h"
#include "platform/tween/node_tweens.h"
#include "platform/ui/ui_tweens.h"

namespace sw::reading {

void CheckBox::onStart() {
  // The theme colour replaces the color field; if the lookup fails, the field's own colour is
  // used.
  if (useThemeColor) {
    if (auto* shared = core::SharedObject::Instance()) {
      try {
        color = shared->themeColor();
      } catch (const std::out_of_range&) {
        log::warn("CheckBox ", node().path(), ": theme colour ", core::SharedObject::themeColorId(),
                  " is not in the table");
      }
    }
  }
  if (!btnOn) return;
  btnOn->renewMaterial();
  ui::materialColorTo(btnOn.get(), color.withAlpha(1), 0);
}

// Tints ico alone, at once; the color field and btnOn stay as they are.
void CheckBox::changeColor(Color c) {
  if (!ico) return;
  ico->renewMaterial();
  ui::materialColorTo(ico.get(), c, 0);
}

void CheckBox::startDrag() { beginMousePosition = input::InputSystem::of(engine()).pointerPosition(); }

void CheckBox::onDrag() {
  mousePosition = input::InputSystem::of(engine()).pointerPosition();
  // Left and right both count: from x = 100, reaching 190 does nothing and 191 toggles.
  if (std::fabs(mousePosition.x - beginMousePosition.x) > kDragToggle) onAction();
}

void CheckBox::onAction() {
  if (!access) return;
  access = false;
  // Time unit of the whole choreography, slightly over 1: a frame of 0.02 s gives 1.02. Every
  // duration and delay is multiplied by it, which keeps the steps in the same order.
  const float t = 1 + engine().deltaTime();
  const bool leaving = !selected;
  // Leaving the starting state the parts slide right and turn by -180 degrees; coming back they slide
  // left and turn back to -0.0001 degrees, the way they came.
  const float side = leaving ? 1.0f : -1.0f;
  const float turn = leaving ? -180.0f : -0.0001f;
  auto scale2 = [](float x, float y) { return Vec3{x, y, 0}; };
  Node* bgNode = bg ? &bg->node() : nullptr;
  Node* onNode = btnOn ? &btnOn->node() : nullptr;
  Node* offContentNode = offContent ? &offContent->node() : nullptr;
  Node* offNode = btnOff.get();
  Node* transitionNode = bg_transition ? &bg_transition->node() : nullptr;

  if (bgNode) {
    anim::scaleTo(bgNode, scale2(0.45f, 0.45f), 0.1f * t);           // 1
    anim::moveLocal(bgNode, {20 * side, 0, 0}, 0.25f * t);           // 2
    anim::scaleTo(bgNode, scale2(0.6f, 0.6f), 0.15f * t, 0.2f * t);  // 3
  }
  // The delays chain the knob's scalings: 5 ends at 0.1 t as 6 begins, and 6 ends at 0.2 t as 9
  // begins. Changing one duration means moving the next delay.
  if (onNode) {
    anim::moveLocal(onNode, {20 * side, 0, 0}, 0.25f * t);          // 4
    anim::scaleTo(onNode, scale2(0.3f, 0.3f), 0.1f * t);            // 5
    anim::scaleTo(onNode, scale2(0.2f, 0.3f), 0.1f * t, 0.1f * t);  // 6
  }
  if (offContentNode) anim::scaleTo(offContentNode, scale2(0.5f, 1), 0.05f * t, 0.13f * t);  // 7
  if (onNode) {
    anim::rotateZ(onNode, turn, 0.3f * t, 0.15f * t);                // 8
    anim::scaleTo(onNode, scale2(0.4f, 0.4f), 0.15f * t, 0.2f * t);  // 9
  }
  // Hung on animation 11, the last to finish: 0.35 t + 0.7 t = 1.05 t. A tween made to last longer
  // than that would still be running when the next toggle is accepted.
  auto reopen = whileAlive([](CheckBox* self) { self->access = true; });
  if (offNode) {
    anim::rotateZ(offNode, turn, 0.6f * t, 0.15f * t).setEase(Ease::OutExpo);                        // 10
    anim::rotateZ(offNode, turn, 0.7f * t, 0.35f * t).setEase(Ease::OutElastic).onComplete(reopen);  // 11
  } else {
    // Without the part the busy window still ends when its animation would have.
    anim::floatTo(
        &node(), [] { return 0.0f; }, [](float) {}, 1, 0.7f * t, 0.35f * t)
        .onComplete(reopen);
  }
  if (transitionNode) {
    anim::scaleTo(transitionNode, scale2(0.77f, 1), 0.3f * t, 0.15f * t).setEase(Ease::OutExpo);         // 12
    anim::scaleTo(transitionNode, scale2(0.77f, 0.4f), 0.4f * t, 0.3f * t).setEase(Ease::OutExpo);       // 13
    anim::moveLocal(transitionNode, {-11 * side, 2.2f, 0}, 0.3f * t, 0.15f * t).setEase(Ease::OutExpo);  // 14
  }
  // Undoes 7, which halved the width from 0.13 t to 0.18 t.
  if (offContentNode) anim::scaleTo(offContentNode, scale2(1, 1), 0.05f * t, 0.3f * t);  // 15

  for (auto& face : startFaces)
    if (face) ui::fadeTo(face.get(), leaving ? 0.0f : 1.0f, kFaceFade * t, kFaceDelay * t);
  for (auto& face : toggledFaces)
    if (face) ui::fadeTo(face.get(), leaving ? 1.0f : 0.0f, kFaceFade * t, kFaceDelay * t);

  // Set before the callback, which thus sees the new state. The first toggle has leaving true, so
  // it runs the callback given to stateOff().
  selected = leaving;
  const auto& action = leaving ? stateOffcallBack : stateOncallBack;
  if (action) action();
}

// The two callbacks are not visited; the owner registers them at run time.
void CheckBox::visitFields(FieldVisitor& v) {
  v.field("ico", ico);
  v.field("btnOn", btnOn);
  v.field("btnOff", btnOff);
  v.field("offContent", offContent);
  v.field("bg", bg);
  v.field("bg_transition", bg_transition);
  v.field("startFaces", startFaces);
  v.field("toggledFaces", toggledFaces);
  v.field("color", color);
  v.field("useThemeColor", useThemeColor);
  v.field("selected", selected);
  v.field("access", access);
  v.field("beginMousePosition", beginMousePosition);
  v.field("mousePosition", mousePosition);
}

}  // namespace sw::reading
