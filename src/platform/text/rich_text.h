// Rich-text parsing: tagged UTF-8 text to its characters (tags removed), each with its style and link.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.h"

namespace sw::text {

// The style of one parsed character, as the tags around it set it. Empty font = the style's base font.
struct CharStyle {
  std::string font;
  float size = 0;
  Color color{1, 1, 1, 1};
  bool bold = false;
  bool italic = false;
  // Index into ParsedText::links, or -1.
  int link = -1;
  friend bool operator==(const CharStyle&, const CharStyle&) = default;
};

// Room a <pad> tag keeps around characters, in units: before the first and after the last character of the
// tag (counted in the line's width, never a place to break), and above and below the lines they are on.
struct CharRoom {
  float before = 0, after = 0, above = 0, below = 0;
  friend bool operator==(const CharRoom&, const CharRoom&) = default;
};

struct ParsedLink {
  std::string id;
  int firstCharacterIndex = 0;
  int length = 0;
};

// The characters of a rich text: `<br>` becomes a line feed; an unknown or malformed tag stays as text.
// Characters are Unicode code points; invalid UTF-8 bytes become U+FFFD, one per byte.
struct ParsedText {
  std::u32string characters;
  // One per character.
  std::vector<uint16_t> styleOf;
  std::vector<CharStyle> styles;
  std::vector<ParsedLink> links;
  // One per character when the text has a <pad> tag, else empty.
  std::vector<CharRoom> room;

  const CharStyle& style(size_t index) const { return styles[styleOf[index]]; }
  CharRoom roomOf(size_t index) const { return room.empty() ? CharRoom{} : room[index]; }
};

// Parses `text` with tags when `richText` is set; `base` is the style outside every tag.
// Supported tags: <font="name">, <b>, <i>, <size=N> (N units, N% of the enclosing size, or Npx),
// <color=#RRGGBB>, <color=#RRGGBBAA>, <link="id">, <pad=LENGTHS>, each closed by its </tag>, and <br>. Quotes
// around values are optional. <pad> takes one, two or four lengths (all sides; above-below and before-after;
// above, after, below, before), each N units or Nem (N times the size where the tag opens).
ParsedText parseRichText(std::string_view text, const CharStyle& base, bool richText = true);

// Appends the UTF-8 form of one code point.
void appendUtf8(std::string& out, char32_t c);
std::string toUtf8(std::u32string_view text);

}  // namespace sw::text
