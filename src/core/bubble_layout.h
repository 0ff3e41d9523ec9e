// Where the reading page lays its word bubbles when it lays a story out at another size or in another font
// than the pack did: the room each bubbled word keeps, fitted to its bubble as drawn now, and the bubble's
// offset from its word. The content check lays stories out with the same code.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/content_records.h"
#include "platform/text/text_engine.h"
#include "platform/text/text_layout.h"

namespace sw::core::story {

// A font's lines and its no-break space, in em.
struct FontLines {
  float ascender = 0.8f, descender = -0.2f, noBreakSpace = 0.25f;
};
// Measured by laying one line out in that font.
FontLines fontLines(text::TextEngine& engine, const std::string& font, float size);

// `rich` with every <pad> around a bubbled word (in order, the word records' labels) set to the room the
// word's bubble takes: `labelWidth` measures a label as its bubble does, in units at the reference size. A
// no-break space after the word (French "HOP !") stands in that room itself. Pads of other text stay.
std::string fitBubbleRooms(const std::string& rich, const std::vector<Word>& words,
                           const std::function<float(const std::string&)>& labelWidth,
                           const FontLines& lines);

// The offset of a bubble from the top-left of its word's first letter: centred on the word's pen extent,
// halfway between the line's ascender and descender lines. False when the label is not at `pos`.
bool bubbleOffset(const text::TextLayout& laid, int pos, const std::string& label, float& localX,
                  float& localY);

}  // namespace sw::core::story
