// Text labels: the string, font, size, colour and alignment of a label, laid out in its rectangle by
// the text engine behind TextLayoutEngine.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace sw::ui {

enum class TextAlignment {
  TopLeft, Top, TopRight,
  Left, Center, Right,
  BottomLeft, Bottom, BottomRight,
};

class Text;

// Lays labels out and measures them; the rich-text engine provides the one the application runs on.
class TextLayoutEngine {
 public:
  virtual ~TextLayoutEngine() = default;
  // Bounds of the laid-out text in the label's local units, relative to its pivot.
  virtual Rect bounds(const Text& label) = 0;
};

// The engine labels use; none (before it is set) measures with a rough fixed-advance estimate.
void setTextLayoutEngine(std::shared_ptr<TextLayoutEngine> engine);
TextLayoutEngine* textLayoutEngine();

class Text : public GraphicOf<Text> {
 public:
  SW_COMPONENT(Text)

  const std::string& text() const { return text_; }
  void setText(std::string text);
  std::string font = "default";
  float fontSize = 36;
  TextAlignment alignment = TextAlignment::TopLeft;
  // Whether tags in the string are read as rich text.
  bool richText = true;
  // Grows with each change of the text, so layouts know when to redo their work.
  uint64_t version() const { return version_; }

  // The text's bounds as laid out (local units, relative to the pivot).
  Rect textBounds() const;
  Vec2 preferredSize() const;

  void describe(FieldSink& out) const override;

 private:
  std::string text_;
  uint64_t version_ = 0;
};

}  // namespace sw::ui
