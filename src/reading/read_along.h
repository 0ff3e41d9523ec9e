// "Read to me" on the reading page: plays the story's narration from the first sentence in view, lays soft
// bands in the theme's hue behind the lines of the sentence being read and a stroke under the word being
// spoken, scrolls the text to keep that sentence in the upper half of the screen (not while a finger holds
// the text), lowers the voice under word and blob sounds, and at the end of the narration scrolls to the end
// of the story, where the page's end rule records it as read. A tap on a sentence while reading moves the
// voice there; a tap on a word while not reading says that word alone, cut from the narration.
#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "core/narration_timing.h"
#include "core/read_along_colors.h"
#include "core/story_geometry.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/component.h"
#include "platform/text/text_layout.h"
#include "platform/ui/graphic.h"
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
  // The sheet under the text: the band and the stroke take their shades against its colour (day or night).
  Watch<ui::Graphic> sheet;
  // Parent of the word's stroke, drawn just under the story text; `mark` is the template of one stroke.
  Watch<Node> marks;
  Watch<Node> mark;

  // Settings.
  // Contrast of the band against the sheet and of the word's stroke against the sheet (the ink on the band
  // keeps at least 7.5:1 whatever these ask).
  float bandContrast = 1.6f;
  float markContrast = 5.5f;
  // The stroke under a word, in text units: its thickness and the gap from the baseline down to it; under a
  // bubble, the gap from the bubble's rim.
  float markThickness = 18;
  float markDrop = 3;
  float bubbleMarkGap = 6;
  // Seconds a word said on its own stays marked after its sound.
  float tapMarkHold = 0.5f;
  // A second tap on the button this soon after the first is taken as the same tap.
  float doubleTapGuard = 0.4f;
  // The longest press on the text that is a tap, in seconds.
  float tapTime = 0.5f;
  // Seconds of the narration played before a sentence's start when the voice starts there.
  float sentenceLead = 0.05f;
  // Room around a line's letters, in text units.
  float bandPadX = 14;
  float bandPadY = 0;
  // Where a sentence that has to be brought up rests: this fraction of the reading area below its top (the
  // content check measures each sentence against the room under it).
  float readingLine = core::story::kReadingLine;
  // Seconds after the finger has left the text before the page scrolls by itself again.
  float handPause = 2.5f;
  // Seconds the scroll takes to settle on its target.
  float scrollTime = 0.6f;
  // Volume of the narration while a word or a blob sounds.
  float duckVolume = 0.3f;

  // The button: starts reading, or stops.
  void onClick();
  // Reads aloud from the first sentence in view (from the title when the story's start is in view).
  void start();
  void stop();
  // A finger down on the story text, then a tap on it at a screen position (pixels): while reading, the voice
  // moves to the sentence tapped; otherwise the word tapped is said alone. A finger held longer than
  // `tapTime` is no tap.
  void onTextPress();
  void onTextTap(Vec2 pixels);

  bool reading() const { return reading_; }
  // The sentence highlighted, -1 for none.
  int sentence() const { return sentence_; }
  // The word marked (while reading, or said after a tap), if any.
  const std::optional<core::WordIndex>& word() const { return word_; }
  // Its letters as laid out, UTF-8; empty without one.
  std::string wordText() const;
  // A word tapped is being said.
  bool sayingWord() const { return sayUntil_.has_value(); }
  const std::optional<core::NarrationTiming>& timing() const { return timing_; }
  audio::AudioSource* voice() const { return voice_.get(); }
  // The scroll is left to the finger (held, gliding, or just let go).
  bool scrollHeld() const { return handTime_ < handPause; }
  // The bands shown, in the text's local space (x, y of the bottom-left corner, width, height).
  const std::vector<text::TextRect>& bandRects() const { return bandRects_; }
  // The strokes under the word marked, in the same space.
  const std::vector<text::TextRect>& markRects() const { return markRects_; }
  // The colours the band and the stroke have now.
  Color bandColor() const { return colors_.band; }
  Color markColor() const { return colors_.mark; }
  // World y of the top and the bottom of the reading area: the text's window under the top band.
  float readingTop() const;
  float readingBottom() const;

 protected:
  void onStart() override;
  void onFrame(float dt) override;

 private:
  void onClip(const audio::AudioClipPtr& clip);
  void onWordClip(const audio::AudioClipPtr& clip);
  void loadTiming();
  void highlight(int index);
  void markWord(std::optional<core::WordIndex> w);
  void clearBands();
  void recolor();
  void sayWord(core::WordIndex w);
  void stopSaying();
  // Where the voice starts: the start of the first sentence whose line is in view, or 0.
  float startFromView() const;
  // The character under a screen position, or -1.
  int characterAtScreen(Vec2 pixels) const;
  // Rectangles in the text's space under the node pool `pool` (made from `tmpl` under `parent`).
  void showRects(const std::vector<text::TextRect>& rects, std::vector<Watch<Node>>& pool, Node* parent,
                 Node* tmpl, const char* name, Color color);
  void follow(float dt);
  void duck(float dt);
  void finish();
  // World y above which no letter is drawn whole: the top band's edge or the top of what the scroll clips
  // to, less its fade.
  float shownTop() const;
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
  std::optional<core::WordIndex> word_;
  std::vector<Watch<Node>> markNodes_;
  std::vector<text::TextRect> markRects_;
  core::ReadAlongColors colors_{};
  // The narration, kept once loaded for the words said alone; the word waiting for it.
  audio::AudioClipPtr narration_;
  std::optional<core::WordIndex> wordWaiting_;
  bool narrationRequested_ = false;
  // Narration time at which the word said alone stops, and game time until which it stays marked.
  std::optional<float> sayUntil_;
  double markUntil_ = 0;
  // Game time of the last tap the button took, and of the last finger down on the text.
  double lastClick_ = -1e9;
  double textPressed_ = -1e9;
  // Where the voice starts once the narration has arrived.
  float startAt_ = 0;
  // Seconds since a finger last held or flung the text.
  float handTime_ = 1e9f;
  // The normalized scroll position aimed at, and the spring's speed; none while nothing needs to move.
  std::optional<float> scrollTarget_;
  float scrollSpeed_ = 0;
  float pulse_ = 0;
};

}  // namespace sw::reading
