// The listening page's caption: the sentence the narration is reading, in one or two lines above the
// progress row. It follows the story's playback position every frame, so seeks and drags move it too; it
// stays hidden while no sentence is read (the title, the pauses before the first one) and for a story without
// read-along timings.
#pragma once
#include <optional>
#include <string>

#include "core/narration_timing.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/component.h"
#include "platform/ui/text.h"

namespace sw::listening {

class EcoutePageController;

class NarrationCaption : public Behaviour<NarrationCaption> {
 public:
  SW_COMPONENT(NarrationCaption)
  void visitFields(FieldVisitor& v) override;
  void describe(FieldSink& out) const override;

  // Scene references: the page (whose story it follows), the caption's frame (shown with a sentence) and its
  // label.
  Watch<EcoutePageController> page;
  Watch<Node> frame;
  Watch<ui::Text> caption;

  // The label's size, lowered step by step down to minFontSize until the sentence fits in maxLines.
  float fontSize = 56;
  float minFontSize = 40;
  int maxLines = 2;

  int sentence() const { return sentence_; }
  const std::string& text() const { return shown_; }

 protected:
  void onStart() override;
  void onFrame(float dt) override;

 private:
  void show(int index);

  std::optional<core::NarrationTiming> timing_;
  std::string story_;
  int sentence_ = -1;
  std::string shown_;
};

}  // namespace sw::listening
