#include "platform/ui/text.h"

#include <algorithm>

#include "platform/engine/node.h"

namespace sw::ui {

namespace {
std::shared_ptr<TextLayoutEngine>& engineSlot() {
  static std::shared_ptr<TextLayoutEngine> slot;
  return slot;
}

// Without a layout engine: half an em per character, one line per newline.
Rect estimate(const Text& label) {
  size_t longest = 0, current = 0, lines = 1;
  for (char c : label.text()) {
    if (c == '\n') {
      ++lines;
      current = 0;
      continue;
    }
    // Count code points, not UTF-8 continuation bytes.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) longest = std::max(longest, ++current);
  }
  if (label.text().empty()) lines = 0;
  float w = float(longest) * label.fontSize * 0.5f;
  float h = float(lines) * label.fontSize * 1.2f;
  Rect r;
  if (auto* rt = label.node().getComponent<RectTransform>()) r = rt->rect();
  return {r.x, r.y + r.height - h, w, h};
}
}  // namespace

void setTextLayoutEngine(std::shared_ptr<TextLayoutEngine> engine) { engineSlot() = std::move(engine); }
TextLayoutEngine* textLayoutEngine() { return engineSlot().get(); }

void Text::setText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  ++version_;
}

Rect Text::textBounds() const {
  if (auto* e = textLayoutEngine()) return e->bounds(*this);
  return estimate(*this);
}

Vec2 Text::preferredSize() const {
  Rect r = textBounds();
  return {r.width, r.height};
}

void Text::describe(FieldSink& out) const {
  Graphic::describe(out);
  out.field("text", text_);
  out.field("font", font);
  out.field("fontSize", fontSize);
}

}  // namespace sw::ui
