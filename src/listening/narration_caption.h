// The listening page's caption: the sentence the narration is reading, in one or two lines on its pill above
// the progress row, with a stroke under the word being spoken when the story's words are timed. It follows
// the story's playback position every frame, so seeks and drags move it too; it stays hidden while no
// sentence is read (the title, the pauses before the first one) and for a story without read-along timings.
// A sentence too long for two lines at the smallest size is shown in parts, one after the other as the voice
// reaches them.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/narration_timing.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/component.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace sw::listening {

class EcoutePageController;

class NarrationCaption : public Behaviour<NarrationCaption> {
 public:
  SW_COMPONENT(NarrationCaption)
  void visitFields(FieldVisitor& v) override;
  void describe(FieldSink& out) const override;

  // Scene references: the page (whose story it follows), the caption's frame (shown with a sentence), its
  // label, and the stroke under the word spoken (drawn under the label).
  Watch<EcoutePageController> page;
  Watch<Node> frame;
  Watch<ui::Text> caption;
  Watch<ui::Image> mark;

  // The label's size, lowered step by step down to minFontSize until the sentence fits in maxLines; a
  // sentence that does not fit then is cut into parts at its spaces.
  float fontSize = 56;
  float minFontSize = 48;
  int maxLines = 2;
  // The stroke under a word, in the label's units: thickness, gap below the baseline, contrast against the
  // pill.
  float markThickness = 12;
  float markDrop = 3;
  float markContrast = 5.5f;

  struct Part {
    // Characters [from, to) of the story, and when the voice reaches them.
    int from = 0, to = 0;
    float start = 0;
  };

  // Follows these timings of that story text (the page's story, read when it starts); none hides it.
  void follow(std::optional<core::NarrationTiming> timing, std::string storyText);
  // Shows sentence `index` of the timings (-1: none), from its first part; then part `part` of it.
  void show(int index);
  void showPart(int index);

  int sentence() const { return sentence_; }
  // The whole sentence being read, and the part of it shown.
  const std::string& text() const { return shown_; }
  const std::vector<Part>& parts() const { return parts_; }
  int part() const { return part_; }
  const std::optional<core::WordIndex>& word() const { return word_; }
  // Marks a word of the sentence shown, in the part shown (none: no mark).
  void markWord(std::optional<core::WordIndex> w);

 protected:
  void onStart() override;
  void onFrame(float dt) override;

 private:
  // Shows characters [from, to) of the story at the largest size that fits; false when none does.
  bool fit(int from, int to);
  void cutIntoParts(const core::SentenceSpan& span);
  int partAt(float seconds) const;

  std::optional<core::NarrationTiming> timing_;
  std::string story_;
  std::u32string characters_;
  int sentence_ = -1;
  std::string shown_;
  std::vector<Part> parts_;
  int part_ = -1;
  std::optional<core::WordIndex> word_;
};

}  // namespace sw::listening
