// Text labels: the string, font, size, colour and alignment of a label, laid out in its rectangle by the
// rich-text engine (glyph quads for the renderer, character, word, line and link information, bounds).
#pragma once
#include <memory>
#include <string>

#include "platform/text/text_block.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace sw::ui {

enum class TextAlignment {
  TopLeft,
  Top,
  TopRight,
  Left,
  Center,
  Right,
  BottomLeft,
  Bottom,
  BottomRight,
};

class Text : public GraphicOf<Text> {
 public:
  SW_COMPONENT(Text)

  const std::string& text() const { return text_; }
  void setText(std::string text);
  // A name of the font table; empty for the default font.
  std::string font;
  float fontSize = 36;
  TextAlignment alignment = TextAlignment::TopLeft;
  // Whether tags in the string are read as rich text.
  bool richText = true;
  bool wordWrap = true;
  float lineSpacing = 0;
  // Characters from this index on are not shown.
  int maxVisibleCharacters = INT_MAX;
  // A rim of `haloColor` around every glyph, `halo` em wide (at most kMaxHalo), drawn under all of the
  // label's glyphs: the text stays readable over pictures drawn under it.
  float halo = 0;
  Color haloColor = Color::white();
  static constexpr float kMaxHalo = 0.1f;
  // Past `halo`, the rim fades out over this many em (the glyphs' distance field reaches kMaxHaloReach
  // em from their outline, halo included): a soft glow rather than a hard edge.
  float haloSoftness = 0;
  static constexpr float kMaxHaloReach = 0.12f;
  // With raycastTarget, a hit counts only over a shown letter (not a space), inside the rectangle or past it
  // where the text overflows: pictures under the text's empty room keep their taps.
  bool lettersTakeHits = false;
  bool takesHitAt(Vec2 localPoint, bool insideRect) const override;

  // The layout in the label's rectangle (its local units, relative to the pivot), made again only when
  // the text, the style, the rectangle or the fonts changed. Never null.
  const std::shared_ptr<const text::TextLayout>& layout() const;
  // Bounds of the shown text, as a rectangle in the label's local units.
  Rect textBounds() const;
  // The size the text needs, whatever the rectangle's height.
  Vec2 preferredSize() const;
  // The index of the link under a screen position (pixels, origin top-left), or -1.
  int linkAtScreen(Vec2 pixels) const;
  // The style the label lays out with (colour white: the drawn colour multiplies it).
  text::TextStyle style() const;

  void visitFields(FieldVisitor& v) override;
  // The string.
  void describe(FieldSink& out) const override;

 private:
  std::string text_;
  mutable text::TextBlock block_;
};

}  // namespace sw::ui
