// The story layout of the reading page: title, text, word bubbles over the heroes' names and sound words,
// the sound blobs that rise with the scroll, press the wave line and burst, the character pictures that
// follow the text, and the end rule that records the story as read.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/content_records.h"
#include "core/story_geometry.h"
#include "decorations/line.h"
#include "decorations/word_script.h"
#include "navigation/btn_script.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"
#include "platform/text/text_layout.h"
#include "platform/tween/tween.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"
#include "reading/big_meta_script.h"
#include "reading/reading_comfort.h"

namespace sw::reading {

class TextControler : public Behaviour<TextControler> {
 public:
  SW_COMPONENT(TextControler)
  void visitFields(FieldVisitor& v) override;

  // Scene references.
  Watch<ui::Text> title;
  Watch<ui::RectTransform> content;
  Watch<ui::Text> textRenderer;
  Watch<Node> Word;
  Watch<Node> BigMetaBall;
  Watch<Node> Artefact;
  Watch<Node> metaballContainer;
  // Parent of the bursts, drawn above the scrolled text; without it they go to metaballContainer.
  Watch<Node> burstContainer;
  Watch<decorations::Line> line;
  Watch<navigation::btnScript> home;
  // Head pictures of the word bubbles, 10 per style.
  std::vector<ui::SpritePtr> heads;
  Watch<ui::Image> fin;
  Watch<ui::Text> scanCta;
  Watch<Node> character;

  // Run-time state.
  std::shared_ptr<const text::TextLayout> textInfo;
  Watch<Node> m_Transform;
  std::vector<core::Word> words;
  std::vector<core::Bubbles> bubbles;
  std::string contentText, titleText;
  std::vector<Watch<decorations::wordScript>> wordsElements;
  std::vector<Watch<bigMetaScript>> metaballElements;
  Watch<decorations::wordScript> wordInstance;
  Watch<bigMetaScript> metaballInstance;
  Watch<decorations::wordScript> currentWordInstance;
  Watch<bigMetaScript> currentMetaballInstance;
  Vec3 pos0, pos1;
  Vec3 initCharacterPosition;
  float linePos = 0;
  bool firstTime = true;
  bool notended = true;
  float refPos = 0;
  float coef = 0;

  // Eleven line feeds, a space and a full stop: the story text is followed by them and the end marker "fin".
  static constexpr const char* marginBottom = "\n\n\n\n\n\n\n\n\n\n\n .";
  static constexpr const char* kEndMarker = "fin";
  // World heights: the line threshold, where the line is brought into place and where it rests, the scroll
  // reference, and where new blobs wait.
  static constexpr float kLinePos = core::story::kLinePos;
  static constexpr float kLineTrigger = core::story::kLineTrigger;
  static constexpr float kLineRest = 380;
  static constexpr float kScrollReference = core::story::kScrollReference;
  static constexpr float kBlobStart = -500;
  // Word bubbles are placed this far below their character in the content (the text's place in it).
  static constexpr float kWordOffset = 1525;
  // The font the content pipeline lays stories out with (at core::story::kReferenceTextSize): the word
  // records' offsets hold for it.
  static constexpr const char* kReferenceFont = "default";
  // Below this pressing ratio the blob bursts.
  static constexpr float kBurstRatio = core::story::kBurstRatio;
  // The band the resting line's dots keep to: from under its rest (half a dot and the swing back after a
  // burst) to the bend just before a burst. Once the line rests there, the title fades out over kTitleFade
  // as it nears the band, so that a title scrolled back past the line never meets it.
  static constexpr float kLineLow = kLineRest - 25;
  static constexpr float kLineReach = kLineRest + 128 + 9;
  static constexpr float kTitleFade = 40;

  void init(const std::string& titleText, const std::string& contentText,
            const std::vector<core::Word>& words, const std::vector<core::Bubbles>& bubbles);
  void changeColor(Color color);
  // The sheet's colour under the text, reached over `time`: the halo of the title, the text and the
  // invitation under the end takes it, so that the blobs and the wave line under them never hide a letter.
  void setSheetColor(Color color, float time);
  Vec3 getWordPos(int charIndex) const;
  void setPosition(float width, Node* target, float localX, float localY, Vec3 pos);
  // Writes the read-stories record; false when the data folder refused it (the saver tries again later).
  bool save();

  // Whether buildWords has finished (words and blobs are made).
  bool built() const { return built_; }
  // The farthest a placed word bubble sits from the centre of its word as the text is laid out (world units).
  float bubbleDrift() const;
  // The story is laid out at the pack's size in the pack's font: the records' rooms and offsets hold.
  bool laidOutAsThePack() const;

  void describe(FieldSink& out) const override;

 protected:
  void onStart() override;
  void onFrame(float dt) override;
  void onFixedStep(float step) override;

 private:
  Routine buildWords();
  void placeEndElements();
  void buildBlobs();
  void refreshText();
  // The title's alpha for how far its letters stand from the resting line's band.
  float titleAlphaAboveLine() const;

  bool built_ = false;
  // The parents' text size and font, read when the page starts.
  ReadingComfort comfort_;
  // The follow animation of each blob: only the newest one writes what is shown, so the one it replaces is
  // stopped (one running animation per blob instead of one per blob per step for 2 s).
  std::vector<TweenHandle> follow_;
};

}  // namespace sw::reading
