#include "home/number_button_class.h"

#include "platform/engine/engine.h"
#include "platform/engine/node.h"
#include "platform/tween/node_tweens.h"

namespace sw::home {

void NumberButtonClass::setText(const std::string& str) {
  if (text) text->setText(str);
}

void NumberButtonClass::onClick() {
  // One press, one digit: a second click this soon is the same tap bouncing.
  const double now = engine().time();
  if (now - lastClick_ < kRepeatGuard) return;
  lastClick_ = now;
  anim::scaleTo(&node(), {1.3f, 1.3f, 1}, 1.3f).setEase(Ease::OutElastic);
  if (cb) cb(text ? text->text() : std::string());
}

void NumberButtonClass::reset() { anim::scaleTo(&node(), {1, 1, 1}, 1.3f).setEase(Ease::OutElastic); }

void NumberButtonClass::visitFields(FieldVisitor& v) { v.field("text", text); }

}  // namespace sw::home
