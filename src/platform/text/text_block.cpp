/*
 * Caches one layout: setters mark it stale only when a value really differs, and layout() remakes
 * it on demand.
 */
#include "platform/text/text_block.h"

namespace sw::text {

void TextBlock::setText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  changed_ = true;
}

void TextBlock::setStyle(const TextStyle& style) {
  if (style == style_) return;
  style_ = style;
  changed_ = true;
}

void TextBlock::setRect(const TextRect& rect) {
  if (rect == rect_) return;
  rect_ = rect;
  changed_ = true;
}

// The generation check catches font changes in the engine, which no setter here sees.
bool TextBlock::dirty() const { return changed_ || !layout_ || generation_ != engine_->generation(); }

const std::shared_ptr<const TextLayout>& TextBlock::layout() {
  if (dirty()) {
    layout_ = engine_->layout(text_, style_, rect_);
    generation_ = engine_->generation();
    changed_ = false;
    ++layoutCount_;
  }
  return layout_;
}

}  // namespace sw::text
