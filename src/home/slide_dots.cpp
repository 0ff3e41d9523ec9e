/*
 * Compares the tutorial's current slide with the last one shown and recolours and rescales the
 * dots only on a change.
 */
#include "home/slide_dots.h"

#include "platform/engine/node.h"
#include "platform/tween/node_tweens.h"

namespace sw::home {

void SlideDots::onFrame(float) {
  if (!tuto || tuto->currentId == shown_) return;
  // shown_ starts at -1, so even slide 0 counts as a change the first time.
  shown_ = tuto->currentId;
  for (size_t i = 0; i < dots.size(); ++i) {
    if (!dots[i]) continue;
    bool on = int(i) == shown_;
    dots[i]->color = on ? onColor : offColor;
    float s = on ? 1.3f : 1.0f;
    anim::scaleTo(&dots[i]->node(), {s, s, 1}, 0.3f).setEase(Ease::OutBack);
  }
}

void SlideDots::visitFields(FieldVisitor& v) {
  v.field("tuto", tuto);
  v.field("dots", dots);
  v.field("onColor", onColor);
  v.field("offColor", offColor);
}

}  // namespace sw::home
