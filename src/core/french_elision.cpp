/*
 * Finds missing contractions and elisions in French text and words a correction for each.
 * frenchFaults walks neighbouring pairs of words, compares them in small letters and asks
 * takesElision whether the second word makes the first elide; "si" and the word "y" follow rules
 * of their own. Each fault quotes the pair, gives the corrected spelling and shows the text around
 * it.
 */
#include "core/french_elision.h"

#include <algorithm>
#include <array>
#include <set>

#include "platform/text/rich_text.h"
#include "platform/text/words.h"

namespace sw::core {
namespace {

bool isSpace(char32_t c) {
  return c == U' ' || c == U'\n' || c == U'\t' || c == U'\r' || c == 0xA0 || c == 0x202F ||
         (c >= 0x2000 && c <= 0x200A);
}

std::string context(std::u32string_view text, size_t begin, size_t end) {
  // Clamped at both ends of the text: for a pair at character 5 the excerpt starts at 0, since 5 -
  // 20 would wrap round in an unsigned size_t.
  size_t a = begin > 20 ? begin - 20 : 0;
  size_t b = std::min(text.size(), end + 20);
  std::u32string around;
  for (size_t i = a; i < b; ++i) around += isSpace(text[i]) ? U' ' : text[i];
  return "…" + text::toUtf8(around) + "…";
}

// "PAIR lacks its WHAT: write "FIX" WHERE".
std::string fault(const std::string& pair, std::string_view what, std::string_view fix,
                  std::string_view where) {
  std::string out = pair;
  out.append(" lacks its ").append(what).append(": write \"").append(fix).append("\"").append(where);
  return out;
}

// The forms of "être" before which "ce" elides; before any other word it becomes "cet".
bool isVerbAfterCe(std::u32string_view word) {
  // Cuts an inverted form at its hyphen, so "est-ce" is compared as "est"; without a hyphen the
  // whole word is kept.
  const std::u32string_view stem = word.substr(0, word.find_first_of(U"-\u2010\u2011"));
  return stem == U"est" || stem == U"était" || stem == U"étaient";
}

}  // namespace

bool takesElision(std::u32string_view word) {
  // Compared as whole words, so "oui" does not cover "ouistiti", which needs its own entry.
  static const std::set<std::u32string_view> kNoElision = {U"onze", U"onzième", U"oui", U"ouistiti",
                                                           U"uhlan"};
  // Compared as beginnings of words: "habill" also covers "habillé".
  static const std::array<std::u32string_view, 35> kMuteH = {
      U"habit",    U"habill",  U"haleine",  U"hameçon", U"harmoni", U"hélice",  U"herbe",
      U"hermine",  U"héroïne", U"hésit",    U"heure",   U"heureu",  U"hier",    U"hirondelle",
      U"histoire", U"hiver",   U"homme",    U"honnête", U"honneur", U"hôpital", U"horizon",
      U"horloge",  U"horreur", U"horrible", U"hôte",    U"hôtel",   U"huile",   U"huître",
      U"humain",   U"humeur",  U"humide",   U"humour",  U"hugo",    U"hélas",   U"hameau"};
  if (word.empty() || kNoElision.count(word)) return false;
  static const std::u32string_view kVowels = U"aàâäeéèêëiîïoôöuùûüœæ";
  if (kVowels.find(word[0]) != std::u32string_view::npos) return true;
  if (word[0] != U'h') return false;
  return std::any_of(kMuteH.begin(), kMuteH.end(),
                     [&](std::u32string_view p) { return word.starts_with(p); });
}

std::vector<std::string> frenchFaults(std::u32string_view text) {
  static const std::set<std::u32string_view> kEliding = {U"de",     U"le",      U"la",      U"je",  U"me",
                                                         U"te",     U"se",      U"ne",      U"que", U"ce",
                                                         U"jusque", U"lorsque", U"puisque", U"si"};
  std::vector<std::string> faults;
  const std::vector<text::WordInfo> words = text::findWords(text);
  // Written k + 1 < size because size() - 1 would wrap round when the text has no words.
  for (size_t k = 0; k + 1 < words.size(); ++k) {
    const size_t aBegin = size_t(words[k].firstCharacterIndex),
                 aEnd = aBegin + size_t(words[k].characterCount);
    const size_t bBegin = size_t(words[k + 1].firstCharacterIndex),
                 bEnd = bBegin + size_t(words[k + 1].characterCount);
    // all_of is true for an empty range, so words that touch are ruled out first; a comma between
    // two words also ends the test.
    if (aEnd == bBegin || !std::all_of(text.begin() + long(aEnd), text.begin() + long(bBegin), isSpace))
      continue;
    const std::u32string_view first = text.substr(aBegin, aEnd - aBegin);
    const std::u32string_view second = text.substr(bBegin, bEnd - bBegin);
    const std::u32string x = text::lowerCase(first), y = text::lowerCase(second);
    const std::string pair = "\"" + text::toUtf8(first) + " " + text::toUtf8(second) + "\"";
    const std::string where = " (" + context(text, aBegin, bEnd) + ")";
    if ((x == U"de" || x == U"à") && (y == U"le" || y == U"les")) {
      const char* fix = x == U"de" ? (y == U"le" ? "du" : "des") : (y == U"le" ? "au" : "aux");
      faults.push_back(fault(pair, "contraction", fix, where));
      // The second word is still tested as the first of the next pair: "de le arbre" reports "du",
      // then "l’arbre".
      continue;
    }
    if (!kEliding.count(x)) continue;
    // "y" is not among the vowels of takesElision, so the words that elide before it are listed
    // here.
    bool bad;
    if (x == U"si")
      bad = y == U"il" || y == U"ils";
    else if (y == U"y")
      bad = x == U"ne" || x == U"je" || x == U"se" || x == U"me" || x == U"te" || x == U"que";
    else
      bad = takesElision(y);
    if (!bad) continue;
    // Drops the final vowel and keeps the rest as written, capital included: "La abeille" gives
    // "L’abeille", "que il" gives "qu’il".
    std::u32string fixed(first.substr(0, first.size() - 1));
    fixed += U'\u2019';
    fixed += second;
    if (x == U"ce" && !isVerbAfterCe(y))
      fixed = (first[0] == U'C' ? U"Cet " : U"cet ") + std::u32string(second);
    faults.push_back(fault(pair, "elision", text::toUtf8(fixed), where));
  }
  return faults;
}

}  // namespace sw::core
