// The inputs and the result of laying out rich text in a rectangle: style, glyph quads, layout information.
#pragma once
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/texture.h"
#include "platform/text/words.h"

namespace sw::text {

enum class HorizontalAlignment { Left, Center, Right };
enum class VerticalAlignment { Top, Middle, Bottom };

// What happens to lines that do not fit the rectangle's height: drawn anyway (Overflow), hidden from the
// first line that does not fit (Truncate), or moved to further pages of which one is shown (Page).
enum class OverflowMode { Overflow, Truncate, Page };

// A rectangle in the text element's local space, y up: (x, y) is its bottom-left corner.
struct TextRect {
  float x = 0, y = 0, width = 0, height = 0;
  float top() const { return y + height; }
  float right() const { return x + width; }
  friend bool operator==(const TextRect&, const TextRect&) = default;
};

// Everything but the text and the rectangle. Lengths are UI units; a size of N is an em of N units.
struct TextStyle {
  // A name of the engine's font table; empty for its default font.
  std::string font;
  float size = 36;
  Color color{1, 1, 1, 1};
  HorizontalAlignment alignment = HorizontalAlignment::Left;
  VerticalAlignment verticalAlignment = VerticalAlignment::Top;
  // Extra space between two lines, in units (negative brings them closer).
  float lineSpacing = 0;
  bool wordWrap = true;
  bool richText = true;
  OverflowMode overflow = OverflowMode::Overflow;
  // Characters from this index on, and lines from this line number on, are not shown.
  int maxVisibleCharacters = INT_MAX;
  int maxVisibleLines = INT_MAX;
  // The displayed page, counted from 1, in Page overflow mode.
  int page = 1;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// One parsed character (tags removed; spaces and line feeds count). Positions are local to the text
// rectangle.
struct CharacterInfo {
  int index = 0;
  char32_t character = 0;
  // Corners of the ink box; a character without ink (space, line feed) has a box of zero size at its pen
  // position on the baseline.
  Vec2 bottomLeft, topLeft, topRight, bottomRight;
  // Pen position on the baseline and horizontal advance.
  float origin = 0, advance = 0;
  // Room a <pad> keeps before the pen position and after the advance (the line holds both).
  float roomBefore = 0, roomAfter = 0;
  float baseline = 0;
  // The font's ascender and descender lines at this character's size.
  float ascender = 0, descender = 0;
  float size = 0;
  int lineNumber = 0;
  // Counted from 0; the displayed page is `TextStyle::page` (counted from 1).
  int pageNumber = 0;
  // Index into TextLayout::links, or -1.
  int linkIndex = -1;
  // Shown: inside the visible limits, on the displayed page and not truncated.
  bool visible = false;
  // Drawn with a glyph quad (visible and with ink).
  bool drawn = false;
};

struct LineInfo {
  int firstCharacterIndex = 0;
  int characterCount = 0;
  // Left edge and width of the line's characters without its trailing spaces.
  float left = 0, width = 0;
  float baseline = 0;
  // Highest ascender and lowest descender line of the line's characters (y in the rectangle's space).
  float ascender = 0, descender = 0;
  // Room a <pad> keeps above the ascender and below the descender line.
  float roomAbove = 0, roomBelow = 0;
  int pageNumber = 0;
  bool visible = false;
};

struct LinkInfo {
  std::string id;
  // The link's characters, UTF-8.
  std::string text;
  int firstCharacterIndex = 0;
  int length = 0;
};

// One glyph for the renderer: two triangles (bottomLeft, topLeft, topRight) and (topRight, bottomRight,
// bottomLeft) in the text rectangle's local space. The atlas holds a signed distance field in its alpha
// channel: 0.5 on the outline, rising inwards, spanning kSdfSpread texels on each side. Texel coordinates,
// not UVs: divide by the atlas texture's current size when drawing, because an atlas may grow after the
// layout was made.
struct GlyphQuad {
  Vec2 bottomLeft, topLeft, topRight, bottomRight;
  // Texel rectangle in the atlas, from its top-left corner (row 0 on top).
  Vec2 texelMin, texelMax;
  Color color;
  // Index into TextLayout::atlases.
  int atlas = 0;
  // Lowers the outline threshold for faux bold, in distance-field units (0 = the outline).
  float dilate = 0;
  int characterIndex = 0;
};

struct TextBounds {
  float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  float width() const { return xMax - xMin; }
  float height() const { return yMax - yMin; }
};

constexpr float kSdfSpread = 6;
// Atlas texels per em of the distance fields.
constexpr float kSdfTexelsPerEm = 48;

// An immutable layout. Made by TextEngine::layout or kept by a TextBlock.
struct TextLayout {
  std::u32string text;
  std::vector<CharacterInfo> characters;
  std::vector<WordInfo> words;
  std::vector<LineInfo> lines;
  std::vector<LinkInfo> links;
  std::vector<GlyphQuad> quads;
  // The atlas textures the quads sample, shared with the engine's fonts.
  std::vector<TexturePtr> atlases;
  // Box of the shown lines (their pen extents between ascender and descender lines, with the room of their
  // pads); all zero when none.
  TextBounds bounds;
  // Height and width the laid-out lines need, whatever the rectangle's height and the visible limits.
  float preferredWidth = 0, preferredHeight = 0;
  int pageCount = 1;
  // Number of characters shown.
  int visibleCharacterCount = 0;

  // The link whose shown characters' boxes (pen advance x ascender-descender) contain a point given in the
  // text rectangle's local space, or -1.
  int linkAt(Vec2 localPoint) const;
  // The shown character whose box (pen advance x ascender-descender) contains a point of the local space, or
  // -1.
  int characterAt(Vec2 localPoint) const;
};

}  // namespace sw::text
