// Keeps the scan page's frame clear for the character being scanned: the instruction bubble leaves while the
// loader plays (the character is found, nothing more to ask) and comes back when it stops, and the frame's
// plus mark fades away while a character is in the frame, so that it never sits on a face.
#pragma once
#include "platform/engine/component.h"
#include "platform/tween/tween.h"
#include "platform/ui/image.h"
#include "scanning/init_ar_target.h"

namespace sw::scanning {

class ScanFocus : public Behaviour<ScanFocus> {
 public:
  SW_COMPONENT(ScanFocus)

  // Scene references: the instruction bubble, the object the loader switches on while it plays (the fill's
  // mask), the plus mark and the tracking coordinator that says whether a character is in the frame.
  Watch<Node> bubble;
  Watch<Node> loader;
  Watch<ui::Image> plus;
  Watch<InitARTarget> coordinator;
  // Seconds the bubble takes to leave and to come back, and the plus mark to fade.
  float bubbleTime = 0.3f;
  float plusFade = 0.2f;

  // Whether the bubble is away (the loader plays) and the plus mark hidden (a character in the frame).
  bool bubbleAway = false;
  bool plusHidden = false;

  void visitFields(FieldVisitor& v) override;

 protected:
  void onFrame(float dt) override;

 private:
  TweenHandle bubbleMove_;
  TweenHandle plusMove_;
};

}  // namespace sw::scanning
