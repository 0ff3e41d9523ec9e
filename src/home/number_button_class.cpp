/*
 * A press swells the button by an elastic tween and passes its label to the callback, and reset
 * brings the scale back to 1.
 */
#include "home/number_button_class.h"

#include "platform/engine/node.h"
#include "platform/tween/node_tweens.h"

namespace sw::home {

void NumberButtonClass::setText(const std::string& str) {
  if (text) text->setText(str);
}

void NumberButtonClass::onClick() {
  anim::scaleTo(&node(), {1.3f, 1.3f, 1}, 1.3f).setEase(Ease::OutElastic);
  // A button without a label still calls back, with an empty string.
  if (cb) cb(text ? text->text() : std::string());
}

void NumberButtonClass::reset() { anim::scaleTo(&node(), {1, 1, 1}, 1.3f).setEase(Ease::OutElastic); }

void NumberButtonClass::visitFields(FieldVisitor& v) { v.field("text", text); }

}  // namespace sw::home
