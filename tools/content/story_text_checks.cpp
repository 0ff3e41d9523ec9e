/*
 * Splits story texts into words and judges them three ways: by count, by French contractions and
 * elisions between neighbouring words, and by the five-word sequences that two stories share.
 * wordSpans finds the words for both storyWords and frenchFaults, so the counts and the language
 * rules agree on what a word is. checkStoryTexts makes two passes: the first checks stories one by
 * one and gathers the heroes' names, the second compares the stories in pairs with those names
 * masked. The second pass can't be merged into the first, because a name found in a later story
 * must also be masked in the earlier ones.
 */
#include "content/story_text_checks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <unordered_set>

#include "platform/json/json.h"
#include "platform/text/rich_text.h"

namespace sw::content {

namespace {

// Apostrophes, straight or curly, and hyphens belong to the word, so "l’herbe" is one word and an
// elision already made gives frenchFaults no pair to look at. The range 0xC0 to 0x24F holds
// accented Latin letters, less the signs × and ÷.
bool isWordCharacter(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) return true;
  if (c == U'_' || c == U'\'' || c == U'-' || c == U'\u2019') return true;
  return c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7;
}

// Includes the no-break spaces 0xA0 and 0x202F, so two words joined by one are still examined as a
// pair.
bool isSpace(char32_t c) {
  return c == U' ' || c == U'\n' || c == U'\t' || c == U'\r' || c == 0xA0 || c == 0x202F ||
         (c >= 0x2000 && c <= 0x200A);
}

// Covers ASCII, the Latin-1 capitals, Œ and Ÿ; other characters come back unchanged. The word
// lists below are in lower case and rely on it.
char32_t lower(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x152) return 0x153;  // Œ
  if (c == 0x178) return 0xFF;   // Ÿ
  return c;
}

std::u32string lower(std::u32string_view s) {
  std::u32string out(s);
  for (char32_t& c : out) c = lower(c);
  return out;
}

std::u32string u32(std::string_view utf8) { return text::parseRichText(utf8, {}, false).characters; }

// Half-open range of character positions: `end` is one past the last character of the word.
struct Span {
  size_t begin, end;
};

std::vector<Span> wordSpans(std::u32string_view text) {
  std::vector<Span> out;
  size_t i = 0;
  while (i < text.size()) {
    if (!isWordCharacter(text[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && isWordCharacter(text[j])) ++j;
    out.push_back({i, j});
    i = j;
  }
  return out;
}

// The same rules as the pipeline's refusal (tools/content/story_sources.py).
bool takesElision(const std::u32string& word) {
  // These are matched whole, which is why "ouistiti" is listed beside "oui". They start with a
  // vowel, so they must be ruled out before the vowel test.
  static const std::set<std::u32string> kNoElision = {U"onze", U"onzième", U"oui", U"ouistiti", U"uhlan"};
  // Words with a mute h ("l’herbe", "d’Hugo"); every other h is aspirated ("le hibou", "le hérisson").
  static const std::array<std::u32string_view, 35> kMuteH = {
      U"habit",    U"habill",  U"haleine",  U"hameçon", U"harmoni", U"hélice",  U"herbe",
      U"hermine",  U"héroïne", U"hésit",    U"heure",   U"heureu",  U"hier",    U"hirondelle",
      U"histoire", U"hiver",   U"homme",    U"honnête", U"honneur", U"hôpital", U"horizon",
      U"horloge",  U"horreur", U"horrible", U"hôte",    U"hôtel",   U"huile",   U"huître",
      U"humain",   U"humeur",  U"humide",   U"humour",  U"hugo",    U"hélas",   U"hameau"};
  // Expects a lower-case word; a capital first letter would match neither the vowels nor the h.
  if (word.empty() || kNoElision.count(word)) return false;
  static const std::u32string_view kVowels = U"aàâäeéèêëiîïoôöuùûüœæ";
  if (kVowels.find(word[0]) != std::u32string_view::npos) return true;
  if (word[0] != U'h') return false;
  // The entries are beginnings of words, so "herbe" also covers "herbes" and "habill" covers
  // "habiller".
  return std::any_of(kMuteH.begin(), kMuteH.end(),
                     [&](std::u32string_view p) { return std::u32string_view(word).starts_with(p); });
}

std::string context(std::u32string_view text, size_t begin, size_t end) {
  // Positions are unsigned, so a start within the first 20 characters is set to 0 instead of
  // wrapping round. Line breaks become plain spaces below, which keeps a problem on one line.
  size_t a = begin > 20 ? begin - 20 : 0;
  size_t b = std::min(text.size(), end + 20);
  std::u32string around;
  for (size_t i = a; i < b; ++i) around += isSpace(text[i]) ? U' ' : text[i];
  return "…" + text::toUtf8(around) + "…";
}

}  // namespace

std::vector<std::u32string> storyWords(std::u32string_view text, const std::vector<std::u32string>& names) {
  std::vector<std::u32string> out;
  for (const Span& s : wordSpans(text)) {
    // Lower-cased before the lookup, so `names` must be in lower case too. The "·" put in place of
    // a name is not a word character, so it can't be mistaken for a word of the text.
    std::u32string w = lower(text.substr(s.begin, s.end - s.begin));
    if (std::find(names.begin(), names.end(), w) != names.end()) {
      w = U"·";
    } else {
      size_t apostrophe = w.find_last_of(U"'\u2019");
      if (apostrophe != std::u32string::npos &&
          std::find(names.begin(), names.end(), w.substr(apostrophe + 1)) != names.end())
        w = w.substr(0, apostrophe + 1) + U"·";
    }
    out.push_back(std::move(w));
  }
  return out;
}

std::vector<std::string> frenchFaults(std::u32string_view text) {
  static const std::set<std::u32string> kEliding = {U"de",     U"le",      U"la",      U"je",  U"me",
                                                    U"te",     U"se",      U"ne",      U"que", U"ce",
                                                    U"jusque", U"lorsque", U"puisque", U"si"};
  std::vector<std::string> faults;
  const std::vector<Span> spans = wordSpans(text);
  // Written as k + 1 < size because size - 1 would wrap round on a text without words.
  for (size_t k = 0; k + 1 < spans.size(); ++k) {
    const Span a = spans[k], b = spans[k + 1];
    // Only white space may stand between the two words: in "que, il" the comma separates them and
    // nothing is reported.
    if (a.end == b.begin || !std::all_of(text.begin() + long(a.end), text.begin() + long(b.begin), isSpace))
      continue;
    const std::u32string_view first = text.substr(a.begin, a.end - a.begin);
    const std::u32string_view second = text.substr(b.begin, b.end - b.begin);
    const std::u32string x = lower(first), y = lower(second);
    const std::string pair = "\"" + text::toUtf8(first) + " " + text::toUtf8(second) + "\"";
    const std::string where = " (" + context(text, a.begin, b.end) + ")";
    // "de la" and "à la" are correct French and fall through; neither is caught later, since "la"
    // starts with a consonant.
    if ((x == U"de" || x == U"à") && (y == U"le" || y == U"les")) {
      const char* fix = x == U"de" ? (y == U"le" ? "du" : "des") : (y == U"le" ? "au" : "aux");
      faults.push_back(pair + " lacks its contraction: write \"" + fix + "\"" + where);
      continue;
    }
    if (!kEliding.count(x)) continue;
    bool bad;
    // "si" elides before "il" and "ils" alone, so "si elle" passes. "y" is not among the vowels of
    // takesElision and needs its own list of words that elide before it.
    if (x == U"si")
      bad = y == U"il" || y == U"ils";
    else if (y == U"y")
      bad = x == U"ne" || x == U"je" || x == U"se" || x == U"me" || x == U"te" || x == U"que";
    else
      bad = takesElision(y);
    if (!bad) continue;
    // Drops the final vowel and keeps the rest as written: "Que il" gives "Qu’il", "la abeille"
    // gives "l’abeille".
    std::u32string fixed(first.substr(0, first.size() - 1));
    fixed += U'\u2019';
    fixed += second;
    // Before "est" or a form such as "était", "ce" is a pronoun and elides to "c’est"; before
    // other words it is taken as a determiner, so "ce arbre" gives "cet arbre".
    if (x == U"ce" && !y.starts_with(U"est") && !y.starts_with(U"étai"))
      fixed = U"cet " + std::u32string(second);
    faults.push_back(pair + " lacks its elision: write \"" + text::toUtf8(fixed) + "\"" + where);
  }
  return faults;
}

// Sequences are kept as sets, so a refrain repeated within a story counts once. With 176 distinct
// sequences in the smaller set, 17 shared give 0.097 and pass the limit of 0.10, while 18 give
// 0.102 and exceed it.
double sharedFiveGrams(const std::vector<std::u32string>& a, const std::vector<std::u32string>& b) {
  auto grams = [](const std::vector<std::u32string>& w) {
    std::unordered_set<std::u32string> out;
    for (size_t i = 0; i + 5 <= w.size(); ++i) {
      std::u32string g;
      // The space after each word keeps the boundaries apart; without it, "ab" "c" and "a" "bc"
      // would build the same key.
      for (size_t k = 0; k < 5; ++k) g += w[i + k] + U' ';
      out.insert(std::move(g));
    }
    return out;
  };
  const auto ga = grams(a), gb = grams(b);
  const auto& small = ga.size() <= gb.size() ? ga : gb;
  const auto& large = ga.size() <= gb.size() ? gb : ga;
  // Lists of fewer than five words have no sequence; leaving here also avoids a division by zero.
  if (small.empty()) return 0;
  size_t shared = 0;
  for (const auto& g : small) shared += large.count(g);
  return double(shared) / double(small.size());
}

void checkStoryTexts(const Pack& pack, const core::Titles& titles, Report& report) {
  struct Text {
    std::string path;
    std::u32string plain;
  };
  std::vector<Text> texts;
  std::vector<std::u32string> names;
  std::set<int> seen;
  for (const core::Title& t : titles.titres) {
    // Several titles may point to one asset. Without this the story would be checked twice and
    // then compared with itself, sharing 100 %.
    if (!seen.insert(t.assetid).second) continue;
    const std::string path = core::paths::story(t.assetid);
    auto bytes = pack.exists(path) ? pack.read(path) : std::nullopt;
    if (!bytes) continue;  // the story checks report it
    Json doc = Json::parse(*bytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) continue;
    core::Histoire story;
    JsonRecordReader reader(recordNode(doc));
    story.readFields(reader);
    if (!core::storyBeyondLimits(story).empty()) continue;  // refused by the story checks

    Text text{path, text::parseRichText(story.texte, {}, true).characters};
    const int count = int(storyWords(text.plain).size());
    if (count < kMinStoryWords || count > kMaxStoryWords)
      report.add(path, "has " + std::to_string(count) + " words, outside " + std::to_string(kMinStoryWords) +
                           ".." + std::to_string(kMaxStoryWords));
    // A head of -1 marks a sound word; bubbles with a head of 0 or more supply the heroes' names
    // below.
    const int sounds = int(std::count_if(story.words.begin(), story.words.end(),
                                         [](const core::Word& w) { return w.head == -1; }));
    if (sounds < kMinSoundWords || sounds > kMaxSoundWords)
      report.add(path, "has " + std::to_string(sounds) + " sound words, not " +
                           std::to_string(kMinSoundWords) + ".." + std::to_string(kMaxSoundWords));
    for (const std::string& f : frenchFaults(u32(story.titre))) report.add(path, "title: " + f);
    for (const std::string& f : frenchFaults(text.plain)) report.add(path, f);
    for (const core::Word& w : story.words) {
      std::u32string name = lower(u32(w.label));
      if (w.head >= 0 && !name.empty() && std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(std::move(name));
    }
    texts.push_back(std::move(text));
  }
  // The words are split again now that the names of all accepted stories are known; masking
  // changes words but not their number.
  std::vector<std::vector<std::u32string>> words;
  for (const Text& t : texts) words.push_back(storyWords(t.plain, names));
  for (size_t i = 0; i < texts.size(); ++i) {
    // With j below i a pair is compared once, and the problem is filed under the story that comes
    // later in the titles.
    for (size_t j = 0; j < i; ++j) {
      const double shared = sharedFiveGrams(words[i], words[j]);
      if (shared > kMaxSharedFiveGrams)
        report.add(texts[i].path, "shares " + std::to_string(int(std::lround(shared * 100))) +
                                      " % of its five-word sequences with " + texts[j].path + ", more than " +
                                      std::to_string(int(std::lround(kMaxSharedFiveGrams * 100))) + " %");
    }
  }
}

}  // namespace sw::content
