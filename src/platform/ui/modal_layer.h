// The layer under an open panel: it covers the screen, dims what lies behind the panel and takes every
// pointer event that misses the panel, so that nothing behind an open panel can be pressed.
//
//   auto modal = b.modalLayer("settingsModal", canvas);   // just before the panel, so the panel is on top
//   controller->modal = modal.get();
//   modal->show();   // at the open click: taps stop at once, the dim fades in
//   modal->hide();   // when the panel is gone: the dim fades out, then taps pass again
#pragma once
#include <functional>

#include "platform/engine/component.h"
#include "platform/tween/tween.h"
#include "platform/ui/image.h"
#include "platform/ui/pointer_events.h"

namespace sw::ui {

class ModalLayer : public Behaviour<ModalLayer>, public PointerHandler {
 public:
  SW_COMPONENT(ModalLayer)

  // The full-screen image that dims and takes the hits (on this node, or below it).
  Watch<Image> veil;
  // The veil's alpha while the panel is open, and the seconds it takes to fade in or out.
  float dimAlpha = 0.4f;
  float fadeTime = 0.25f;
  // Called for a tap on the layer, outside the panel; none: the tap does nothing.
  std::function<void()> onOutsideTap;

  // Takes every tap from now on and fades the dim in; the node becomes active.
  void show();
  // Fades the dim out; the taps pass again (the node inactive) when the fade ends.
  void hide();
  // Shown, or still fading out.
  bool shown() const { return shown_; }

  bool acceptsPointer(PointerEventKind kind) const override;
  void onPointer(PointerEventKind kind, const PointerEventData& event) override;

  void visitFields(FieldVisitor& v) override;
  void describe(FieldSink& out) const override;

 protected:
  void onCreate() override;

 private:
  TweenHandle fade_;
  bool shown_ = false;
};

}  // namespace sw::ui
