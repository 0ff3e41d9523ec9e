/*
 * Adds a small periodic offset to a stored rest scale every frame, so an image seems to breathe.
 * Frames work from the scale stored at start, not the live one, so the wobble cannot build up.
 * Resuming reads the live scale back, which moves the rest point to wherever the pause left it.
 */
#include "decorations/meta_script.h"

#include <cmath>

#include "core/shared_object.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/ui/ui_tweens.h"

namespace sw::decorations {

void metaScript::onStart() {
  bg = node().getComponent<ui::Image>();
  if (!bg) log::error("metaScript ", node().path(), ": no image on its object; it does not breathe");
  const Vec3 s = node().localScale();
  scaleX = s.x;
  scaleY = s.y;
  initColor();
}

void metaScript::initColor() {
  auto* shared = core::SharedObject::Instance();
  if (!shared) {
    log::warn("metaScript ", node().path(), ": no shared state for the theme colour");
    return;
  }
  color = shared->themeColor();
  if (!bg) return;
  shader = bg->materialOrDefault().shader;
  bg->renewMaterial();
  ui::materialColorTo(bg.get(), color.withAlpha(1), 0.5f);
}

void metaScript::onFrame(float dt) {
  if (_pause || !bg) return;
  scale += speed * dt;
  // Sine and cosine keep the axes a quarter turn apart: at phase 0, x is at rest and y is 0.05
  // above it.
  bg->node().setLocalScale({scaleX + 0.05f * std::sin(scale), scaleY + 0.05f * std::cos(scale), 1});
}

void metaScript::pause() { _pause = true; }

void metaScript::resume() {
  if (bg) {
    const Vec3 s = bg->node().localScale();
    scaleX = s.x;
    scaleY = s.y;
  }
  _pause = false;
}

void metaScript::visitFields(FieldVisitor& v) {
  v.field("speed", speed);
  v.field("color", color);
  v.field("scale", scale);
  v.field("bg", bg);
  v.field("scaleX", scaleX);
  v.field("scaleY", scaleY);
  v.field("_pause", _pause);
}

}  // namespace sw::decorations
