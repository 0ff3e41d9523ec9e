/*
 * Fades the layer out after the scene starts; on leaving, turns tracking access off, stops the
 * tracker, fades the layer back in and only then loads the next scene.
 */
#include "navigation/transition_layer.h"

#include "core/scene_ids.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "platform/engine/engine.h"
#include "platform/engine/node.h"
#include "platform/ui/ui_tweens.h"

namespace sw::navigation {

void TransitionLayer::onStart() {
  if (!transitionColor) return;
  Watch<ui::Image> layer = transitionColor;
  ui::fadeTo(transitionColor.get(), 0, transitionTime, 1.5f).onComplete([layer] {
    // Drawn right after the first sibling, below the page's other parts.
    if (layer) layer->node().setSiblingIndex(1);
  });
}

void TransitionLayer::stopTracker() {
  if (tracker) tracker();
}

void TransitionLayer::onOut() {
  core::SharedObject::setTrackingAccess(false);
  stopTracker();
  // Captured apart from self, which the callback tests for null: the scene load does not depend on
  // the layer.
  Engine* engine = &this->engine();
  auto done = whileAlive([engine](TransitionLayer* self) {
    if (self) self->stopTracker();
    engine->loadScene(core::scene::kChoice);
  });
  // With no layer to fade, the same transitionTime still passes before the load.
  if (!transitionColor) {
    core::delayFor(*this, transitionTime, done);
    return;
  }
  transitionColor->node().setSiblingIndex(2);
  ui::fadeTo(transitionColor.get(), 1, transitionTime).onComplete(done);
}

void TransitionLayer::visitFields(FieldVisitor& v) {
  v.field("transitionColor", transitionColor);
  v.field("transitionTime", transitionTime);
}

}  // namespace sw::navigation
