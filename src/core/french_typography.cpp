/*
 * Strips the rich-text tags, then scans the characters once and returns the first fault it meets,
 * so a text with several faults reports one at a time.
 */
#include "core/french_typography.h"

#include "platform/text/rich_text.h"

namespace sw::core {

std::string typographyFault(std::string_view text) {
  const std::u32string plain = text::parseRichText(text, {}, true).characters;
  for (size_t i = 0; i < plain.size(); ++i) {
    const char32_t c = plain[i];
    if (c == U'.' && i + 2 < plain.size() && plain[i + 1] == U'.' && plain[i + 2] == U'.')
      return "three full stops where the stories write \u201c\u2026\u201d";
    const bool mark = c == U'?' || c == U'!' || c == U':' || c == U';' || c == U'\u00bb';
    if (!mark || i == 0) continue;
    const char32_t before = plain[i - 1];
    // A no-break space is another character and passes, as does a mark set directly against its
    // word.
    if (before == U' ')
      return "a plain space before \u201c" + text::toUtf8(std::u32string(1, c)) +
             "\u201d (a no-break space keeps it with its word)";
  }
  return {};
}

}  // namespace sw::core
