// A text kept with its inputs, laid out again only when one of them (or the engine's fonts) changed.
#pragma once
#include <memory>
#include <string>

#include "platform/text/text_engine.h"

namespace sw::text {

// What a text label holds: set the inputs in any order, ask for layout() when drawing or measuring; the work
// is done at most once per change, however often layout() is called.
class TextBlock {
 public:
  explicit TextBlock(TextEngine& engine = TextEngine::shared()) : engine_(&engine) {}

  void setText(std::string text);
  void setStyle(const TextStyle& style);
  void setRect(const TextRect& rect);
  const std::string& text() const { return text_; }
  const TextStyle& style() const { return style_; }
  const TextRect& rect() const { return rect_; }

  // The current layout, made now if an input changed since the last one. Never null.
  const std::shared_ptr<const TextLayout>& layout();
  // True when the next layout() will lay out again.
  bool dirty() const;
  // How many layouts this block has made (for tests and QA).
  int layoutCount() const { return layoutCount_; }

 private:
  TextEngine* engine_;
  std::string text_;
  TextStyle style_;
  TextRect rect_;
  std::shared_ptr<const TextLayout> layout_;
  uint64_t generation_ = 0;
  bool changed_ = true;
  int layoutCount_ = 0;
};

}  // namespace sw::text
