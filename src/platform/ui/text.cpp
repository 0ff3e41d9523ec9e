/*
 * Turns a label's string, style settings and rectangle into a laid-out text and answers questions
 * about it. The setters and public fields only store values; layout() hands them to block_ on each
 * request, so a change shows up at the next query without any notification. Bounds, preferred
 * size, link lookup and letter hits all read that one layout, in the label's local units.
 */
#include "platform/ui/text.h"

#include <cmath>

#include "platform/engine/node.h"
#include "platform/ui/canvas.h"

namespace sw::ui {

void Text::setText(std::string text) { text_ = std::move(text); }

text::TextStyle Text::style() const {
  text::TextStyle s;
  s.font = font;
  s.size = fontSize;
  s.richText = richText;
  s.wordWrap = wordWrap;
  s.lineSpacing = lineSpacing;
  s.maxVisibleCharacters = maxVisibleCharacters;
  // The nine alignments run row by row, left to right from the top, so the remainder gives the
  // column and the quotient the row: BottomLeft is 6, hence 6 % 3 = 0 (Left) and 6 / 3 = 2
  // (Bottom). Reordering the enum would break this.
  int a = int(alignment);
  static constexpr text::HorizontalAlignment kH[3] = {
      text::HorizontalAlignment::Left, text::HorizontalAlignment::Center, text::HorizontalAlignment::Right};
  static constexpr text::VerticalAlignment kV[3] = {
      text::VerticalAlignment::Top, text::VerticalAlignment::Middle, text::VerticalAlignment::Bottom};
  s.alignment = kH[a % 3];
  s.verticalAlignment = kV[a / 3];
  return s;
}

const std::shared_ptr<const text::TextLayout>& Text::layout() const {
  // A node without a RectTransform is laid out in an empty rectangle at the origin.
  Rect r;
  if (auto* rt = node().getComponent<RectTransform>()) r = rt->rect();
  block_.setText(text_);
  block_.setStyle(style());
  block_.setRect({r.x, r.y, r.width, r.height});
  return block_.layout();
}

Rect Text::textBounds() const {
  const auto& b = layout()->bounds;
  return {b.xMin, b.yMin, b.width(), b.height()};
}

Vec2 Text::preferredSize() const {
  const auto& l = *layout();
  return {l.preferredWidth, l.preferredHeight};
}

int Text::linkAtScreen(Vec2 px) const {
  Canvas* canvas = Canvas::rootOf(node());
  if (!canvas) return -1;
  Vec3 local = node().worldMatrix().inverse().transformPoint(canvas->screenToWorld(px));
  // A position that cannot be mapped into the label counts as no link.
  if (!std::isfinite(local.x) || !std::isfinite(local.y)) return -1;
  return layout()->linkAt({local.x, local.y});
}

// When letters take the hits, insideRect is ignored, so overflowing letters count and empty room
// inside the rectangle does not.
bool Text::takesHitAt(Vec2 localPoint, bool insideRect) const {
  if (!lettersTakeHits) return insideRect;
  const auto& laid = layout();
  const int k = laid->characterAt(localPoint);
  // Covers both a point over no character and an index beyond the laid-out characters.
  if (k < 0 || size_t(k) >= laid->characters.size()) return false;
  const char32_t c = laid->characters[size_t(k)].character;
  // The two numbers are the no-break space and the narrow no-break space, which draw nothing
  // either.
  return c != U' ' && c != U'\n' && c != U'\t' && c != 0xA0 && c != 0x202F;
}

void Text::visitFields(FieldVisitor& v) {
  Graphic::visitFields(v);
  v.field("font", font);
  v.field("fontSize", fontSize);
  v.field("alignment", alignment);
  v.field("richText", richText);
  v.field("wordWrap", wordWrap);
  v.field("lineSpacing", lineSpacing);
  v.field("maxVisibleCharacters", maxVisibleCharacters);
  v.field("halo", halo);
  v.field("haloColor", haloColor);
  v.field("haloSoftness", haloSoftness);
  v.field("lettersTakeHits", lettersTakeHits);
}

void Text::describe(FieldSink& out) const {
  Graphic::describe(out);
  out.field("text", text_);
}

}  // namespace sw::ui
