/*
 * Compares the loader's and the coordinator's state with two stored flags on each frame, and
 * starts a tween only when one of them changes. A missing loader or coordinator counts as
 * inactive.
 */
#include "scanning/scan_focus.h"

#include "platform/engine/node.h"
#include "platform/tween/node_tweens.h"
#include "platform/ui/ui_tweens.h"

namespace sw::scanning {

void ScanFocus::onFrame(float) {
  const bool loading = loader && loader->activeSelf();
  if (bubble && loading != bubbleAway) {
    bubbleAway = loading;
    // The running move is killed first, so that a quick change of state does not leave two tweens
    // scaling the bubble in opposite directions.
    bubbleMove_.kill();
    if (loading)
      bubbleMove_ = anim::scaleTo(bubble.get(), {0, 0, 0}, bubbleTime).setEase(Ease::InCubic);
    else
      bubbleMove_ = anim::scaleTo(bubble.get(), {1, 1, 1}, bubbleTime).setEase(Ease::OutBack);
  }
  // The page shows and hides the mark; this only fades it while a character covers the frame.
  const bool inFrame = coordinator && coordinator->tracked;
  if (plus && inFrame != plusHidden) {
    plusHidden = inFrame;
    plusMove_.kill();
    plusMove_ = ui::fadeTo(plus.get(), inFrame ? 0.0f : 1.0f, plusFade);
  }
}

void ScanFocus::visitFields(FieldVisitor& v) {
  v.field("bubble", bubble);
  v.field("loader", loader);
  v.field("plus", plus);
  v.field("coordinator", coordinator);
  v.field("bubbleTime", bubbleTime);
  v.field("plusFade", plusFade);
  v.field("bubbleAway", bubbleAway);
  v.field("plusHidden", plusHidden);
}

}  // namespace sw::scanning
