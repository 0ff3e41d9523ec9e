/*
 * Drives the layer's veil with a single tween: show() and hide() kill the running fade before
 * starting their own, so the two can't pull at the alpha together. The node stays active through
 * the fade-out and keeps taking pointer events until it ends.
 */
#include "platform/ui/modal_layer.h"

#include "platform/engine/node.h"
#include "platform/ui/ui_tweens.h"

namespace sw::ui {

void ModalLayer::onCreate() {
  if (!veil) veil = node().getComponent<Image>();
}

void ModalLayer::show() {
  shown_ = true;
  node().setActive(true);
  fade_.kill();
  if (!veil) return;
  veil->raycastTarget = true;
  fade_ = fadeTo(veil.get(), dimAlpha, fadeTime);
}

void ModalLayer::hide() {
  // A layer that is active without having been shown still passes this test, so hide() can fade it
  // out.
  if (!shown_ && !node().activeSelf()) return;
  shown_ = false;
  fade_.kill();
  if (!veil || fadeTime <= 0) {
    node().setActive(false);
    return;
  }
  // A show during the fade keeps the layer.
  fade_ = fadeTo(veil.get(), 0, fadeTime).onComplete(whileAlive([](ModalLayer* self) {
    if (!self->shown_) self->node().setActive(false);
  }));
}

// Every event that reaches the layer ends here: presses, clicks and drags alike.
bool ModalLayer::acceptsPointer(PointerEventKind) const { return true; }

void ModalLayer::onPointer(PointerEventKind kind, const PointerEventData&) {
  // Taps during the fade-out are taken without a call, because hide() has already cleared shown_.
  if (kind == PointerEventKind::Click && shown_ && onOutsideTap) onOutsideTap();
}

void ModalLayer::visitFields(FieldVisitor& v) {
  v.field("veil", veil);
  v.field("dimAlpha", dimAlpha);
  v.field("fadeTime", fadeTime);
}

void ModalLayer::describe(FieldSink& out) const { out.field("shown", shown_); }

}  // namespace sw::ui
