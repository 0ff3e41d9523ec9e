/*
 * Plays a keyed clip once on its node: each frame advances the time, samples the clip and writes
 * scale and turn. Giving a new clip rewinds it and poses the node at once.
 */
#include "home/title_word_animator.h"

#include <algorithm>

#include "platform/engine/node.h"

namespace sw::app {

TitleWordClip::Key TitleWordClip::sample(float t) const {
  if (keys.empty()) return {};
  if (t <= keys.front().time) return keys.front();
  for (size_t i = 1; i < keys.size(); ++i) {
    const Key& a = keys[i - 1];
    const Key& b = keys[i];
    if (t <= b.time) {
      // Keys at 1 s and 3 s give u = 0.25 at t = 1.5. A key no later than the one before gives 1
      // instead of a division by zero.
      float u = b.time > a.time ? (t - a.time) / (b.time - a.time) : 1;
      return {t, lerp(a.scale, b.scale, u), lerp(a.rotationZ, b.rotationZ, u)};
    }
  }
  return keys.back();
}

void TitleWordAnimator::setController(std::shared_ptr<const TitleWordClip> clip) {
  controller = std::move(clip);
  time = 0;
  apply();
}

void TitleWordAnimator::onFrame(float dt) {
  if (!controller || finished()) return;
  // Lands exactly on the length, so the last key is applied before finished() stops the updates.
  time = std::min(time + dt * speed, controller->length());
  apply();
}

void TitleWordAnimator::apply() {
  if (!controller) return;
  TitleWordClip::Key k = controller->sample(time);
  node().setLocalScale(k.scale);
  node().setLocalEulerZ(k.rotationZ);
}

void TitleWordAnimator::visitFields(FieldVisitor& v) {
  v.field("speed", speed);
  v.field("time", time);
}

void TitleWordAnimator::describe(FieldSink& out) const { out.field("hasController", bool(controller)); }

}  // namespace sw::app
