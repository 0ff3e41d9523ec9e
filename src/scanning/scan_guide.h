// Helps a child hold the character where the scan page accepts it: while a found character is too far or too
// near, a hint bubble says which way to move, the frame's corner marks pulse that way, and the hint is
// spoken. It also speaks the page's instruction when the page opens and when the second hero is asked for. It
// only watches the tracking coordinator and the page: it never changes when the loader starts. While the
// virtual camera stands in for a camera that does not work (the practice wall by touch holds characters up at
// the right distance) it gives no distance hints.
#pragma once
#include <vector>

#include "core/page_sound.h"
#include "platform/engine/component.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "scanning/init_ar_target.h"
#include "scanning/scann_page_controller.h"

namespace sw::scanning {

class ScanGuide : public Behaviour<ScanGuide> {
 public:
  SW_COMPONENT(ScanGuide)

  enum Hint { None = 0, Nearer = 1, Farther = 2 };

  // Scene references.
  Watch<InitARTarget> coordinator;
  Watch<ScannPageController> page;
  Watch<Node> hintBubble;
  Watch<ui::Text> hintText;
  // Top-left, top-right, bottom-left, bottom-right; each placed by its anchor on the frame's corner.
  std::vector<Watch<ui::Image>> corners;
  ar::ImageTrackerSystem* tracker = nullptr;

  // A wrong distance must last this long before the hint shows (a hand passing through the window).
  float showAfter = 0.3f;
  // The shortest time between two spoken lines.
  float speakEvery = 4;
  // When the page's instruction is spoken, after the page opens.
  float instructionAt = 1.2f;
  // How far the corner marks travel in one pulse (canvas units), and how long a pulse lasts.
  float pulseDistance = 70;
  float pulsePeriod = 1.1f;

  // What the page shows now, and how many lines it has spoken.
  int hint = None;
  int spokenLines = 0;

  // The hint the coordinator's state asks for now (before the wait of showAfter).
  Hint wanted() const;
  void visitFields(FieldVisitor& v) override;

 protected:
  void onStart() override;
  void onFrame(float dt) override;

 private:
  void show(Hint h);
  void speak(const char* path);
  void placeCorners();

  core::PageSound voice_;
  Hint pending_ = None;
  float pendingFor_ = 0;
  float pulse_ = 0;
  float sinceSpoken_ = 1e9f;
  float age_ = 0;
  bool instructionSpoken_ = false;
  // The hint already spoken while it has been showing (None when not yet).
  Hint spoken_ = None;
  bool secondAsked_ = false;
};

}  // namespace sw::scanning
