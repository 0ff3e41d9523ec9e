// What a reader calls a word, the one rule the page's layout, the content checks and the content pipeline
// share: a run of letters and digits, an apostrophe or a hyphen between two letters staying inside the word
// ("l’eau", "peut-être"). Punctuation, quotes, dashes and spaces are never part of a word.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace sw::text {

// A letter of any script, a combining accent (it belongs to the letter before it) included.
bool isLetter(char32_t c);
// A decimal digit of any script.
bool isDigit(char32_t c);
// A letter or a digit.
bool isWordCharacter(char32_t c);
// ' and ’.
bool isApostrophe(char32_t c);
// - and the two Unicode hyphens (U+2010, the no-break U+2011).
bool isHyphen(char32_t c);

// `text` in small letters: A-Z, the accented capitals of Latin-1, Œ and Ÿ (every capital French writes).
std::u32string lowerCase(std::u32string_view text);

// One word of a text: [firstCharacterIndex, firstCharacterIndex + characterCount).
struct WordInfo {
  int firstCharacterIndex = 0;
  int characterCount = 0;
};

// The words of `text`, in order.
std::vector<WordInfo> findWords(std::u32string_view text);

}  // namespace sw::text
