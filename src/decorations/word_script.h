// The interactive word bubble: a label on a breathing coloured shape, with an optional head picture, that
// measures itself, reports its width once, swells under the finger and plays its sound effect when tapped.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "core/story_geometry.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"
#include "platform/tween/tween.h"
#include "platform/ui/image.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"

namespace sw::decorations {

class wordScript : public Behaviour<wordScript> {
 public:
  SW_COMPONENT(wordScript)
  void visitFields(FieldVisitor& v) override;

  // Told when the word plays its sound (the story layout fades the previous word out).
  using onClickSoundCallBack = std::function<void(wordScript* word)>;
  // Placing callback: measured width, the widget's object, its offsets and its anchor.
  using callBack = std::function<void(float width, Node* target, float localX, float localY, Vec3 pos)>;

  // Scene references of the template.
  Watch<ui::Image> bg;
  Watch<ui::Image> circle;
  Watch<ui::Text> text;
  Watch<ui::Image> head;

  // Settings.
  std::string content;
  float decalBackgroundMarge = 5;
  float backgroundSpeed = 2;
  bool rotateBackground = true;

  // Run-time state.
  Color color = Color::white();
  float randomInstance = 0;
  float angle = 0;
  float scale = 0;
  Vec3 initScale{1, 1, 1};
  float width = 0;
  float height = kDefaultHeight;
  bool sizeForsed = false;
  std::string actionId;
  float localX = 0;
  float localY = 0;
  Vec3 pos{};
  Watch<audio::AudioSource> audioSource;

  // At the reference size of the reading text; a measured bubble follows its label's font size.
  static constexpr float kDefaultHeight = core::story::kBubbleHeight;
  // Added to the label's width to give the bubble's width.
  static constexpr float kBubblePadding = core::story::kBubblePadding;

  void setLabel(const std::string& label) { content = label; }
  void setActionId(const std::string& id, onClickSoundCallBack cb) {
    actionId = id;
    _onClickSoundCallBack = std::move(cb);
  }
  void setHead(ui::SpritePtr sprite);
  void setVerticalAlign(float y) { localY = y; }
  void setHorizontalAlign(float x) { localX = x; }
  void setPos(Vec3 p) { pos = p; }
  void onInit(callBack arg) { _callBack = std::move(arg); }
  void onClickCallBack(std::function<void()> cb) { _onClickCallBack = std::move(cb); }

  // The rim takes `c`; the label takes `c` too when it reads on the bubble's colour (contrast 4.5:1 or more),
  // else the dark grey or white that does, else black.
  void changeColor(Color c);
  void changeBgColor(Color c);
  void forceSize(float w, float h);
  void soundFadeOut();

  void onDown();
  void onUp();
  void onClick();
  void onPdfLinkClick();

  // The sum of the advances of the word's characters in the label's font at its size (0 until the font
  // has them).
  static float GetSizeOfWord(const ui::Text& label, const std::string& word);

  // Whether the placing callback has been called (it is called at most once).
  bool placed() const { return placed_; }
  // The label's font size over the reference size: 1 for a forced size.
  float sizeScale() const;

  // WCAG contrast ratio of two opaque colours (1..21), and the ink to write on `background`: `wanted` when it
  // reaches kMinContrast, else the dark grey of the texts or white, whichever reaches it (the better one
  // first), else black.
  static float contrast(Color a, Color b);
  static Color readableInk(Color wanted, Color background);
  static constexpr float kMinContrast = 4.5f;

 protected:
  void onStart() override;
  void onFrame(float dt) override;

 private:
  Routine setWitdh();
  void sizeShapes();
  void playLoaded(const audio::AudioClipPtr& clip);
  void applyInk();

  std::function<void()> _onClickCallBack;
  onClickSoundCallBack _onClickSoundCallBack;
  callBack _callBack;
  bool placed_ = false;
  TweenHandle fade_;
  // The colour the page asked the label for; the shown ink depends on the bubble's colour too.
  std::optional<Color> ink_;
  Color bgColor_ = Color::white();
};

}  // namespace sw::decorations
