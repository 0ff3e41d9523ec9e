// "Read to me" on the reading page: plays the story's narration, lays soft bands in the theme colour behind
// the lines of the sentence being read, scrolls the text to keep that sentence in the upper half of the
// screen (not while a finger holds the text), lowers the voice under word and blob sounds, and at the end of
// the narration scrolls to the end of the story, where the page's end rule records it as read.
#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "core/narration_timing.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/component.h"
#include "platform/text/text_layout.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text.h"
#include "reading/text_controler.h"

namespace sw::reading {

class ReadAlong : public Behaviour<ReadAlong> {
 public:
  SW_COMPONENT(ReadAlong)
  void visitFields(FieldVisitor& v) override;
  void describe(FieldSink& out) const override;

  // Scene references.
  Watch<TextControler> panel;
  Watch<ui::ScrollView> scroll;
  Watch<ui::Text> textRenderer;
  // Parent of the bands, drawn just under the story text; `band` is the template of one band.
  Watch<Node> bands;
  Watch<Node> band;
  // The bottom edge of this band is the highest the reading area reaches (the page's top band).
  Watch<ui::RectTransform> topBand;
  // The button's pictures: they breathe while the story is read.
  std::vector<Watch<Node>> icons;

  // Settings.
  float bandAlpha = 0.36f;
  // Room around a line's letters, in text units.
  float bandPadX = 14;
  float bandPadY = 0;
  // Where a sentence that has to be brought up rests: this fraction of the reading area below its top.
  float readingLine = 0.22f;
  // Seconds after the finger has left the text before the page scrolls by itself again.
  float handPause = 2.5f;
  // Seconds the scroll takes to settle on its target.
  float scrollTime = 0.6f;
  // Volume of the narration while a word or a blob sounds.
  float duckVolume = 0.3f;

  // The button: starts reading, or stops.
  void onClick();
  void start();
  void stop();

  bool reading() const { return reading_; }
  // The sentence highlighted, -1 for none.
  int sentence() const { return sentence_; }
  const std::optional<core::NarrationTiming>& timing() const { return timing_; }
  audio::AudioSource* voice() const { return voice_.get(); }
  // The scroll is left to the finger (held, gliding, or just let go).
  bool scrollHeld() const { return handTime_ < handPause; }
  // The bands shown, in the text's local space (x, y of the bottom-left corner, width, height).
  const std::vector<text::TextRect>& bandRects() const { return bandRects_; }

 protected:
  void onStart() override;
  void onFrame(float dt) override;

 private:
  void onClip(const audio::AudioClipPtr& clip);
  void highlight(int index);
  void clearBands();
  void follow(float dt);
  void duck(float dt);
  void finish();
  // World y of the top and the bottom of the reading area: the text's window under the top band.
  float readingTop() const;
  float readingBottom() const;
  bool fingerOnText() const;

  Watch<audio::AudioSource> voice_;
  std::optional<core::NarrationTiming> timing_;
  bool timingLoaded_ = false;
  bool reading_ = false;
  bool waitingForClip_ = false;
  bool ended_ = false;
  int sentence_ = -1;
  std::shared_ptr<const text::TextLayout> laidOut_;
  std::vector<Watch<Node>> bandNodes_;
  std::vector<text::TextRect> bandRects_;
  // Seconds since a finger last held or flung the text.
  float handTime_ = 1e9f;
  // The normalized scroll position aimed at, and the spring's speed; none while nothing needs to move.
  std::optional<float> scrollTarget_;
  float scrollSpeed_ = 0;
  float pulse_ = 0;
};

}  // namespace sw::reading
