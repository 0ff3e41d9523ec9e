/*
 * Turns and breathes the button's background each frame and turns clicks into guarded actions.
 * Starting picks the colour and, for animated buttons, random motion values that the frame step
 * then uses. A click calls the plain callback at once or, when a main camera is set, bulges that
 * camera and calls the transition callback at the end. A static reference shared by the buttons
 * remembers whose transition is under way, which keeps a second one from starting.
 */
#include "navigation/btn_script.h"

#include <cmath>

#include "core/shared_object.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/tween/node_tweens.h"
#include "platform/ui/ui_tweens.h"

namespace sw::navigation {

void btnScript::onStart() {
  // The theme colour wins when both flags are set; without shared state the button keeps the
  // colour it already has.
  if (useThemeColor) {
    if (auto* shared = core::SharedObject::Instance())
      color = shared->themeColor();
    else
      log::warn("btnScript ", node().path(), ": no shared state for the theme colour");
  } else if (useCurrentColor) {
    color = core::SharedObject::currentThemeColor();
  }
  backgroundSpeed = 0.5f;
  // A still button never turns: it draws no random numbers, so adding one changes no other draw of the scene.
  if (!disableAnimate) {
    auto& random = engine().random();
    randomVal = random.range(1.0f, 4.0f);
    // One draw serves twice: its value is the starting phase of the breathing, its sign the
    // direction of the turn.
    float r = random.range(-0.5f, 0.5f);
    scale = r;
    direction = r > 0 ? 1 : -1;
    randomInstance = std::fabs(r) > 1 ? r : 1;
  }
  initColor(color);
}

void btnScript::initColor(Color c) {
  if (!bg) return;
  if (!isText) bg->node().setLocalPosition({10, 0, 0});
  angle = randomInstance;
  shader = bg->materialOrDefault().shader;
  bg->renewMaterial();
  // The colour's own alpha is not used: buttons fade through their images' alpha.
  ui::materialColorTo(bg.get(), c.withAlpha(1), 0);
}

void btnScript::initIcoColor(Color c, float time) {
  if (!icon) return;
  if (time == -1) time = 0.5f;
  shader = icon->materialOrDefault().shader;
  icon->renewMaterial();
  ui::materialColorTo(icon.get(), c, time);
}

void btnScript::fade(float value, float time, float delay) {
  for (ui::Image* img : {bg.get(), circle.get(), icon.get()})
    if (img) ui::fadeTo(img, value, time, delay);
}

void btnScript::onFrame(float dt) {
  scale += backgroundSpeed * dt;
  // Text swings between 0.97 and 1.03 at double pace, other shapes between 0.97 and 1.13.
  float b = isText ? 1 + 0.1f * 0.3f * std::sin(2 * scale) : 1.05f + 0.08f * std::sin(scale);
  if (disableAnimate || !bg) return;
  Node& shape = bg->node();
  // With angle 1, rotateSpeed 2.5 and randomVal 2, the shape turns 5 degrees a second.
  float degrees = angle * dt * rotateSpeed * randomVal * float(direction);
  shape.setLocalRotation(shape.localRotation() * Quat::fromEulerZ(degrees));
  shape.setLocalScale({b, b, 1});
}

void btnScript::onDown() {
  // The resting scale is taken at press time, as onUp returns to it. A press that lands during the
  // release animation records the scale of that moment.
  initScale = node().localScale();
  anim::scaleTo(&node(), {initScale.x + 0.2f, initScale.y + 0.2f, initScale.z}, 0.3f).setEase(Ease::OutBack);
}

void btnScript::onUp() { anim::scaleTo(&node(), initScale, 0.3f).setEase(Ease::OutBack); }

Watch<btnScript> btnScript::leaving_;

bool btnScript::leaving() { return bool(leaving_); }

void btnScript::onClick() {
  const double now = engine().time();
  if (now - lastClick_ < kRepeatGuard) return;
  // The page is already on its way out through another button (the button is gone with its scene).
  if (mainCamera && leaving_) return;
  // Only an accepted click moves the time: after one at 10.0 s, a click at 10.3 s is dropped and
  // one at 10.4 s passes.
  lastClick_ = now;
  if (!mainCamera) {
    if (_callBack) _callBack();
    return;
  }
  // Nothing here clears the reference; it empties when the button is destroyed. Plain clicks do
  // not test it and keep working.
  leaving_ = this;
  ui::distortionTo(mainCamera.get(), kBulgedDistortion, kBulgeTime)
      .onComplete(whileAlive([](btnScript* self) {
        // The canvas and the listed nodes are hidden before the callback runs, so they are out of
        // sight when it changes the page.
        if (auto* canvas = self->canvasParent.get()) canvas->setEnabled(false);
        for (auto& n : self->tmp)
          if (n) n->setActive(false);
        if (self->_transitionCallBack) self->_transitionCallBack();
      }));
}

void btnScript::visitFields(FieldVisitor& v) {
  v.field("bg", bg);
  v.field("icon", icon);
  v.field("circle", circle);
  v.field("backgroundSpeed", backgroundSpeed);
  v.field("rotateSpeed", rotateSpeed);
  v.field("color", color);
  v.field("useThemeColor", useThemeColor);
  v.field("useCurrentColor", useCurrentColor);
  v.field("mainCamera", mainCamera);
  v.field("canvasParent", canvasParent);
  v.field("tmp", tmp);
  v.field("isText", isText);
  v.field("disableAnimate", disableAnimate);
  v.field("angle", angle);
  v.field("scale", scale);
  v.field("direction", direction);
  v.field("initScale", initScale);
  v.field("randomInstance", randomInstance);
  v.field("randomVal", randomVal);
}

void btnScript::describe(FieldSink& out) const { out.field("transitionClick", bool(mainCamera)); }

}  // namespace sw::navigation
