/*
 * Refits a story's word bubbles to the font and size it is laid out in. The em measures from
 * fontLines feed fitBubbleRooms, which rewrites the pads in the rich text; once that text is laid
 * out, bubbleOffset places each bubble against its word's letters.
 */
#include "core/bubble_layout.h"

#include <cstdio>

#include "core/story_geometry.h"
#include "platform/text/rich_text.h"
#include "platform/text/text_engine.h"

namespace sw::core::story {

// The no-break space is measured between two letters, as character 1: an advance of 12.5 at size
// 50 gives 0.25 em. A size that is not positive, or a failed layout, returns the default measures.
FontLines fontLines(text::TextEngine& engine, const std::string& font, float size) {
  FontLines out;
  if (!(size > 0)) return out;
  text::TextStyle style;
  style.font = font;
  style.size = size;
  auto laid = engine.layout("H\u00a0H", style, {0, -10000, 100000, 10000});
  if (!laid || laid->characters.size() < 3) return out;
  const text::CharacterInfo& h = laid->characters[0];
  out.ascender = (h.ascender - h.baseline) / size;
  out.descender = (h.descender - h.baseline) / size;
  out.noBreakSpace = laid->characters[1].advance / size;
  return out;
}

namespace {

std::string padTag(const Room& r) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "<pad=%.3fem %.3fem %.3fem %.3fem>", r.above, r.after, r.below, r.before);
  return buf;
}

bool startsWith(const std::string& s, size_t at, std::string_view what) {
  return s.compare(at, what.size(), what) == 0;
}

}  // namespace

std::string fitBubbleRooms(const std::string& rich, const std::vector<Word>& words,
                           const std::function<float(const std::string&)>& labelWidth,
                           const FontLines& lines) {
  static constexpr std::string_view kOpen = "<pad=", kClose = "</pad>", kBoldEnd = "</b>",
                                    kNoBreak = "\u00a0";
  std::string out;
  out.reserve(rich.size());
  size_t next = 0, at = 0;
  while (true) {
    const size_t open = rich.find(kOpen, at);
    if (open == std::string::npos) break;
    const size_t tagEnd = rich.find('>', open);
    const size_t close = tagEnd == std::string::npos ? std::string::npos : rich.find(kClose, tagEnd);
    if (close == std::string::npos) break;
    const std::string inside = rich.substr(tagEnd + 1, close - tagEnd - 1);
    // Searches forward from the last match, so repeated labels pair up in order. A pad without a
    // match leaves next alone and uses up no word.
    size_t k = next;
    while (k < words.size() && words[k].label != inside) ++k;
    out.append(rich, at, open - at);
    if (k == words.size()) {
      // Not a bubbled word: left as the pack wrote it.
      out.append(rich, open, close - open);
    } else {
      next = k + 1;
      Room room = bubbleRoom(labelWidth(inside), words[k].head != -1, lines.ascender, lines.descender);
      size_t after = close + kClose.size();
      if (startsWith(rich, after, kBoldEnd)) after += kBoldEnd.size();
      // The space already supplies part of the room: 0.4 em less a 0.25 em space leaves 0.15, and
      // a smaller room stops at 0.
      if (startsWith(rich, after, kNoBreak)) room.after = std::max(0.0f, room.after - lines.noBreakSpace);
      out += padTag(room);
      out += inside;
    }
    // Resumes at the closing tag itself, which the next append copies out.
    at = close;
  }
  out.append(rich, at, std::string::npos);
  return out;
}

// With the first origin at 100, the last at 140 and its advance 20, the centre is 130; a first
// letter whose left edge is 102 gives localX 28. On false both outputs are untouched.
bool bubbleOffset(const text::TextLayout& laid, int pos, const std::string& label, float& localX,
                  float& localY) {
  const size_t length = text::parseRichText(label, {}, false).characters.size();
  if (length == 0 || pos < 0 || size_t(pos) + length > laid.characters.size()) return false;
  const text::CharacterInfo& first = laid.characters[size_t(pos)];
  const text::CharacterInfo& last = laid.characters[size_t(pos) + length - 1];
  localX = 0.5f * (first.origin + last.origin + last.advance) - first.topLeft.x;
  localY = 0.5f * (first.ascender + first.descender) - first.topLeft.y;
  return true;
}

}  // namespace sw::core::story
