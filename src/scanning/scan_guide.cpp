#include "scanning/scan_guide.h"

#include <cmath>
#include <string>

#include "core/content_records.h"
#include "core/shared_object.h"
#include "platform/engine/node.h"
#include "platform/ui/rect_transform.h"

namespace sw::scanning {
namespace {

// The hints' texts; the no-break space keeps the exclamation mark with its word.
constexpr const char* kNearerText = "Approche ton personnage\u00a0!";
constexpr const char* kFartherText = "Recule un peu\u00a0!";
// Which way each corner mark lies from the frame's centre (y up): top-left, top-right, bottom-left,
// bottom-right.
const Vec2 kCornerDirections[4] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};

}  // namespace

void ScanGuide::onStart() {
  voice_.initSound(node());
  show(None);
}

ScanGuide::Hint ScanGuide::wanted() const {
  const InitARTarget* c = coordinator.get();
  if (!c || !c->founded || c->tracked || !core::SharedObject::trackingAccess()) return None;
  if (tracker && tracker->cameraFellBack()) return None;
  const ImageTargetController* target = c->mTrackableBehaviour.get();
  // Only a character the camera sees now: a lost dropped before tracking access leaves founded set.
  if (!target || !target->Tracked || c->distance() <= 0) return None;
  // The first of two heroes held up again while the page waits for the other: the page ignores it.
  const ScannPageController* p = page.get();
  if (p && p->secondCaracter && target->TargetName == std::to_string(p->firstID)) return None;
  float d = c->distance();
  if (d >= InitARTarget::maxDistanceDetection) return Nearer;
  if (d <= InitARTarget::minDistanceoffset) return Farther;
  return None;
}

void ScanGuide::onFrame(float dt) {
  age_ += dt;
  sinceSpoken_ += dt;
  if (!instructionSpoken_ && age_ >= instructionAt) {
    instructionSpoken_ = true;
    speak(core::SharedObject::characterNumber() == 2 ? core::paths::kVoicePlaceFirst
                                                     : core::paths::kVoicePlace);
  }
  if (const ScannPageController* p = page.get(); p && p->secondCaracter && !secondAsked_) {
    secondAsked_ = true;
    speak(core::paths::kVoiceAddOther);
  }

  Hint w = wanted();
  if (w != pending_) {
    pending_ = w;
    pendingFor_ = 0;
  } else {
    pendingFor_ += dt;
  }
  // Gone at once when the character is in the window; shown once the wrong distance has lasted.
  if (w == None && hint != None) show(None);
  if (w != None && w != hint && pendingFor_ >= showAfter) show(w);
  if (hint == None) return;
  if (spoken_ != hint && sinceSpoken_ >= speakEvery) {
    spoken_ = Hint(hint);
    speak(hint == Nearer ? core::paths::kVoiceNearer : core::paths::kVoiceFarther);
  }
  pulse_ += dt;
  placeCorners();
}

void ScanGuide::show(Hint h) {
  hint = h;
  spoken_ = None;
  pulse_ = 0;
  if (hintBubble) hintBubble->setActive(h != None);
  for (auto& c : corners)
    if (c) c->node().setActive(h != None);
  if (h == None) return;
  if (hintText) hintText->setText(h == Nearer ? kNearerText : kFartherText);
  placeCorners();
}

void ScanGuide::speak(const char* path) {
  sinceSpoken_ = 0;
  ++spokenLines;
  voice_.playSound(path, false);
}

void ScanGuide::placeCorners() {
  // Each pulse runs outward for "nearer" (the character should grow in the frame) and inward for "farther",
  // fading out at its end.
  float p = std::fmod(pulse_, pulsePeriod) / pulsePeriod;
  float eased = 1 - (1 - p) * (1 - p);
  float travel = (hint == Nearer ? eased - 0.5f : 0.5f - eased) * pulseDistance;
  float alpha = 1 - p * p * p * p;
  for (size_t i = 0; i < corners.size() && i < 4; ++i) {
    ui::Image* c = corners[i].get();
    if (!c) continue;
    ui::rectOf(c->node()).setAnchoredPosition(kCornerDirections[i] * travel);
    c->setAlpha(alpha);
  }
}

void ScanGuide::visitFields(FieldVisitor& v) {
  v.field("coordinator", coordinator);
  v.field("page", page);
  v.field("hintBubble", hintBubble);
  v.field("hintText", hintText);
  v.field("corners", corners);
  v.field("showAfter", showAfter);
  v.field("speakEvery", speakEvery);
  v.field("hint", hint);
  v.field("spokenLines", spokenLines);
}

}  // namespace sw::scanning
