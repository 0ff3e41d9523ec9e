/*
 * Finds words in UTF-32 text and lowers its case. The letter and digit tests settle ASCII by range
 * and ask HarfBuzz's Unicode categories about the rest; findWords builds on them in one
 * left-to-right scan. Lowering uses fixed ranges instead and swaps code points one for one, so
 * word indices still fit the lowered text.
 */
#include "platform/text/words.h"

#include <hb.h>

namespace sw::text {
namespace {

hb_unicode_general_category_t category(char32_t c) {
  static hb_unicode_funcs_t* funcs = hb_unicode_funcs_get_default();
  return hb_unicode_general_category(funcs, c);
}

char32_t lower(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  // Capitals here sit 32 below their small forms (0xC9 becomes 0xE9); 0xD7 is the multiplication
  // sign, so it stays.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x152) return 0x153;  // Œ
  if (c == 0x178) return 0xFF;   // Ÿ
  return c;
}

}  // namespace

std::u32string lowerCase(std::u32string_view text) {
  std::u32string out(text);
  for (char32_t& c : out) c = lower(c);
  return out;
}

bool isLetter(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  switch (category(c)) {
    case HB_UNICODE_GENERAL_CATEGORY_LOWERCASE_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_UPPERCASE_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_TITLECASE_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_MODIFIER_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
      return true;
    default:
      return false;
  }
}

bool isDigit(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return category(c) == HB_UNICODE_GENERAL_CATEGORY_DECIMAL_NUMBER;
}

bool isWordCharacter(char32_t c) { return isLetter(c) || isDigit(c); }

bool isApostrophe(char32_t c) { return c == U'\'' || c == 0x2019; }

bool isHyphen(char32_t c) { return c == U'-' || c == 0x2010 || c == 0x2011; }

std::vector<WordInfo> findWords(std::u32string_view s) {
  std::vector<WordInfo> words;
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    if (!isWordCharacter(s[i])) {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < n) {
      // Since j starts at i + 1, s[j - 1] always exists. In "l'eau" the apostrophe at 1 moves j to
      // 3, its next letter already checked; "3-4" and "a--b" each split in two.
      if (isWordCharacter(s[j])) {
        ++j;
      } else if ((isApostrophe(s[j]) || isHyphen(s[j])) && isLetter(s[j - 1]) && j + 1 < n &&
                 isLetter(s[j + 1])) {
        j += 2;
      } else {
        break;
      }
    }
    words.push_back({int(i), int(j - i)});
    i = j;
  }
  return words;
}

}  // namespace sw::text
