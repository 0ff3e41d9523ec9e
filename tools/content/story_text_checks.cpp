/*
 * Turns story texts into comparable word lists and sentence ranges, then reports what is wrong
 * within one story or repeated across several. checkStoryTexts() works in two passes: the first
 * judges each story alone and gathers the heroes' names, the second compares the stories with
 * those names replaced by "·". The second has to wait for the first to end, because a name met in
 * the last story must also be replaced in the first. Sentences, formulas, plot devices and
 * five-word sequences are all compared on the output of storyWords(), so a change there moves all
 * these results.
 */
#include "content/story_text_checks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <unordered_set>

#include "core/french_elision.h"
#include "platform/json/json.h"
#include "platform/text/rich_text.h"
#include "platform/text/words.h"

namespace sw::content {

namespace {

std::u32string u32(std::string_view utf8) { return text::parseRichText(utf8, {}, false).characters; }

}  // namespace

// The comparison with `names` is exact and only the text's words are lower-cased here, so a name
// passed with a capital would never be found.
std::vector<std::u32string> storyWords(std::u32string_view text, const std::vector<std::u32string>& names) {
  std::vector<std::u32string> out;
  for (const text::WordInfo& word : text::findWords(text)) {
    std::u32string w =
        text::lowerCase(text.substr(size_t(word.firstCharacterIndex), size_t(word.characterCount)));
    if (std::find(names.begin(), names.end(), w) != names.end()) {
      w.assign(1, U'·');
    } else {
      // The whole word has been tried first, so a name that itself holds an apostrophe is still
      // recognised. Here only what follows the last apostrophe, straight or typographic, is
      // compared, and the elided part stays: "d’oscar" gives "d’·", which differs from a plain
      // "·".
      size_t apostrophe = w.find_last_of(U"'\u2019");
      if (apostrophe != std::u32string::npos &&
          std::find(names.begin(), names.end(), w.substr(apostrophe + 1)) != names.end())
        w = w.substr(0, apostrophe + 1) + U"·";
    }
    out.push_back(std::move(w));
  }
  return out;
}

double sharedFiveGrams(const std::vector<std::u32string>& a, const std::vector<std::u32string>& b) {
  auto grams = [](const std::vector<std::u32string>& w) {
    std::unordered_set<std::u32string> out;
    // Written as i + 5 <= size because size() - 5 would wrap round for a list of fewer than five
    // words; such a list gives an empty set. A sequence repeated within one story counts once.
    for (size_t i = 0; i + 5 <= w.size(); ++i) {
      std::u32string g;
      // The space after each word keeps the word limits in the key: without it "ab" + "c" and "a"
      // + "bc" would be the same sequence.
      for (size_t k = 0; k < 5; ++k) g += w[i + k] + U' ';
      out.insert(std::move(g));
    }
    return out;
  };
  const auto ga = grams(a), gb = grams(b);
  // Both choices test the same condition, so on equal sizes `small` is a's set and `large` is b's,
  // never the same set twice. Dividing by the smaller set keeps a short story copied from a long
  // one at a high share. With 196 distinct sequences in the smaller set and 20 of them in the
  // other, the result is 20 / 196, about 0.102.
  const auto& small = ga.size() <= gb.size() ? ga : gb;
  const auto& large = ga.size() <= gb.size() ? gb : ga;
  if (small.empty()) return 0;
  size_t shared = 0;
  for (const auto& g : small) shared += large.count(g);
  return double(shared) / double(small.size());
}

std::vector<std::pair<size_t, size_t>> storySentences(std::u32string_view text) {
  auto isEnd = [](char32_t c) { return c == U'.' || c == U'!' || c == U'?' || c == U'\u2026'; };
  std::vector<std::pair<size_t, size_t>> out;
  size_t begin = 0;
  // Moves `begin` on even when the range is dropped for holding no word, so stray punctuation is
  // not carried into the next sentence.
  auto close = [&](size_t end) {
    if (std::any_of(text.begin() + long(begin), text.begin() + long(end), text::isWordCharacter))
      out.emplace_back(begin, end);
    begin = end;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    // The line feed belongs to neither sentence, whereas a closing mark stays in the sentence it
    // ends.
    if (text[i] == U'\n') {
      close(i);
      begin = i + 1;
    } else if (isEnd(text[i]) && (i + 1 == text.size() || !isEnd(text[i + 1]))) {
      // Only the last mark of a run closes the sentence: "Oh !! Ah." gives [0, 5) and [5, 9), the
      // second one starting with the space.
      close(i + 1);
    }
  }
  // Takes the text left after the last mark or line feed. When there is none the range is empty,
  // holds no word and is dropped.
  close(text.size());
  return out;
}

// Each entry must be spelled as storyWords() gives the words, lower-cased and with accents, or it
// never matches. A story that holds the first formula holds the second too and counts towards
// both.
const std::vector<std::vector<std::u32string>>& watchedFormulas() {
  static const std::vector<std::vector<std::u32string>> kFormulas = {
      {U"·", U"réfléchit"},        {U"réfléchit"},
      {U"a", U"une", U"idée"},     {U"de", U"toutes", U"ses", U"forces"},
      {U"éclate", U"de", U"rire"}, {U"saute", U"de", U"joie"},
      {U"baisse", U"la", U"tête"}, {U"un", U"petit", U"rond", U"de", U"fumée"},
  };
  return kFormulas;
}

namespace {

// The words must follow one another in order. The empty case is refused first because std::search
// finds an empty sequence at the start of any list.
bool holdsSequence(const std::vector<std::u32string>& words, const std::vector<std::u32string>& sequence) {
  return !sequence.empty() &&
         std::search(words.begin(), words.end(), sequence.begin(), sequence.end()) != words.end();
}

std::u32string joinWords(const std::vector<std::u32string>& words) {
  std::u32string out;
  for (const std::u32string& w : words) out += (out.empty() ? U"" : U" ") + w;
  return out;
}

}  // namespace

// Stops at the first thing it can't read and returns no partial bible; `error` is written only
// then, so its content means nothing after a success.
std::optional<StoryBible> parseStoryBible(std::string_view json, std::string& error) {
  Json doc = Json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("heros") || !doc["heros"].is_array()) {
    error = "is not a story bible (a JSON object with a \"heros\" array)";
    return std::nullopt;
  }
  StoryBible bible;
  for (const Json& hero : doc["heros"]) {
    if (!hero.is_object() || !hero.contains("objet") || !hero["objet"].is_object() ||
        !hero["objet"].contains("cle") || !hero["objet"]["cle"].is_string()) {
      error = "hero " + std::to_string(bible.objects.size()) + " has no \"objet\" with its \"cle\"";
      return std::nullopt;
    }
    // A hero's place in the array is the character number that checkPlotDevices() looks up. That
    // is why an unreadable hero ends the parse above: skipping it would shift the objects of all
    // the heroes after it.
    bible.objects.push_back(text::lowerCase(u32(hero["objet"]["cle"].get<std::string>())));
  }
  if (doc.contains("ressorts")) {
    if (!doc["ressorts"].is_array()) {
      error = "\"ressorts\" is not an array";
      return std::nullopt;
    }
    for (const Json& d : doc["ressorts"]) {
      PlotDevice device;
      if (!d.is_object() || !d.contains("id") || !d["id"].is_string() || !d.contains("mots") ||
          !d["mots"].is_array() || d["mots"].empty()) {
        error = "a plot device lacks its \"id\" or its \"mots\"";
        return std::nullopt;
      }
      device.id = d["id"].get<std::string>();
      if (d.contains("dit") && d["dit"].is_string()) device.said = d["dit"].get<std::string>();
      device.paragraph =
          d.contains("dans") && d["dans"].is_string() && d["dans"].get<std::string>() == "paragraphe";
      // Without a whole number here the device keeps the default maximum of PlotDevice.
      if (d.contains("max") && d["max"].is_number_integer()) device.max = d["max"].get<int>();
      for (const Json& group : d["mots"]) {
        std::vector<std::u32string> stems;
        if (group.is_array())
          for (const Json& s : group)
            if (s.is_string() && !s.get<std::string>().empty())
              stems.push_back(text::lowerCase(u32(s.get<std::string>())));
        // showsPlotDevice() can't find a group without stems, so accepting one would silently
        // switch the whole device off.
        if (stems.empty()) {
          error = "plot device \"" + device.id + "\" has an empty group of words";
          return std::nullopt;
        }
        device.groups.push_back(std::move(stems));
      }
      bible.devices.push_back(std::move(device));
    }
  }
  return bible;
}

// Each group needs one of its stems, in any order and anywhere in `words`; one word may serve
// several groups. With the groups {"cach"} and {"{objet}"} and the object "lanterne", the words
// "il cache les lanternes" show the device: "cache" starts with the first stem and "lanternes"
// with the object. If `objects` is empty, "{objet}" is never found.
bool showsPlotDevice(const PlotDevice& device, const std::vector<std::u32string>& words,
                     const std::vector<std::u32string>& objects) {
  auto holdsStem = [&](const std::u32string& stem) {
    return std::any_of(words.begin(), words.end(),
                       [&](const std::u32string& w) { return w.starts_with(stem); });
  };
  for (const std::vector<std::u32string>& group : device.groups) {
    bool found = false;
    for (const std::u32string& stem : group) {
      if (stem == U"{objet}")
        found = std::any_of(objects.begin(), objects.end(), holdsStem);
      else
        found = holdsStem(stem);
      if (found) break;
    }
    if (!found) return false;
  }
  return true;
}

namespace {

// Reports every sentence of kMinSharedSentenceWords words or more (names aside) that an earlier story already
// has; a sentence holding a sound word is left out (« Il chante : CROA ! » may come back
// from story to story).
template <typename TextT>
void checkSharedSentences(const std::vector<TextT>& texts, const std::vector<std::u32string>& names,
                          Report& report) {
  std::map<std::u32string, size_t> first;  // a sentence's words -> the story it was first seen in
  for (size_t i = 0; i < texts.size(); ++i) {
    std::set<std::u32string> reported;
    for (auto [begin, end] : storySentences(texts[i].plain)) {
      // Both ranges are half-open, so touching is not overlapping: a sound word at [10, 14) leaves
      // out a sentence at [5, 14) but not one at [14, 30).
      const bool sounds = std::any_of(texts[i].sounds.begin(), texts[i].sounds.end(),
                                      [&](const auto& s) { return s.first < end && s.second > begin; });
      if (sounds) continue;
      const std::vector<std::u32string> w = storyWords(texts[i].plain.substr(begin, end - begin), names);
      // Only a bare "·" is left out of the count; an elided "d’·" still counts as a word. "· rit
      // très fort" has three words and is passed over.
      if (std::count_if(w.begin(), w.end(), [](const std::u32string& x) { return x != U"·"; }) <
          kMinSharedSentenceWords)
        continue;
      const std::u32string key = joinWords(w);
      // emplace() keeps an existing entry, so later stories are all compared with the first one
      // that had the sentence.
      auto [at, fresh] = first.emplace(key, i);
      // A sentence repeated inside its own first story is no fault, and `reported` limits a later
      // story to one report for each sentence however often it holds it.
      if (!fresh && at->second != i && reported.insert(key).second)
        report.add(texts[i].path, "repeats the sentence \"" + text::toUtf8(key) + "\" of " +
                                      texts[at->second].path +
                                      " (names aside): each sentence is one story's own");
    }
  }
}

// A template because the struct passed in is local to checkStoryTexts() and can't be named here.
// For each device it collects the stories that show it, and reports once if they are more than the
// device allows.
template <typename TextT>
void checkPlotDevices(const std::vector<TextT>& texts, const std::vector<std::u32string>& names,
                      const StoryBible& bible, Report& report) {
  for (const PlotDevice& device : bible.devices) {
    std::vector<size_t> using_;
    for (size_t i = 0; i < texts.size(); ++i) {
      std::vector<std::u32string> objects;
      // A character number with no hero in the bible adds no object.
      for (int c : texts[i].cast)
        if (c >= 0 && size_t(c) < bible.objects.size()) objects.push_back(bible.objects[size_t(c)]);
      std::vector<std::pair<size_t, size_t>> units;
      if (device.paragraph) {
        size_t begin = 0;
        // Paragraphs are parted by two line feeds; the part after the last pair is added below the
        // loop, so a text without any is one paragraph.
        for (size_t at; (at = texts[i].plain.find(U"\n\n", begin)) != std::u32string::npos; begin = at + 2)
          units.emplace_back(begin, at);
        units.emplace_back(begin, texts[i].plain.size());
      } else {
        units = storySentences(texts[i].plain);
      }
      // A story counts once, however many of its sentences or paragraphs show the device.
      if (std::any_of(units.begin(), units.end(), [&](const auto& u) {
            return showsPlotDevice(
                device, storyWords(texts[i].plain.substr(u.first, u.second - u.first), names), objects);
          }))
        using_.push_back(i);
    }
    if (int(using_.size()) <= device.max) continue;
    std::string list;
    for (size_t i : using_) list += (list.empty() ? "" : ", ") + texts[i].path;
    // The one report goes to the first story beyond the allowance, in the order of the titles:
    // with a maximum of 2 and four stories, to the third, while the list names all four.
    report.add(texts[using_[size_t(device.max)]].path,
               "uses the plot device \"" + device.id + "\" (" + device.said + "), as " +
                   std::to_string(using_.size()) + " stories do (" + list + "): the story bible allows " +
                   std::to_string(device.max));
  }
}

}  // namespace

void checkStoryTexts(const Pack& pack, const core::Titles& titles, Report& report, const StoryBible* bible) {
  struct Text {
    std::string path;
    std::u32string plain;
    std::vector<std::pair<size_t, size_t>> sounds;  // the sound words' characters
    std::vector<int> cast;                          // the heroes' character numbers
  };
  std::vector<Text> texts;
  std::vector<std::u32string> names;
  std::set<int> seen;
  for (const core::Title& t : titles.titres) {
    // Titles may share an asset number; without this a story would be compared with itself and
    // found a full copy.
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

    // The variable hides the namespace of the same name, except before "::", where only namespaces
    // and types are looked up. Sound word positions and sentence ranges both index these parsed
    // characters, not the bytes of the JSON text.
    Text text{path, text::parseRichText(story.texte, {}, true).characters, {}, {}};
    for (const core::Word& w : story.words)
      if (w.head == -1 && w.pos >= 0)
        text.sounds.emplace_back(size_t(w.pos), size_t(w.pos) + u32(w.label).size());
    // Splits the title's id at "_" and keeps the parts that are a single digit: "3_5" gives
    // characters 3 and 5. Running up to `at` == size() lets the last part be read, and `at` = end
    // + 1 then ends the loop.
    for (size_t at = 0; at <= t.id.size();) {
      size_t end = std::min(t.id.find('_', at), t.id.size());
      const std::string part = t.id.substr(at, end - at);
      if (part.size() == 1 && part[0] >= '0' && part[0] <= '9') text.cast.push_back(part[0] - '0');
      at = end + 1;
    }
    // Counted without names: replacing a name doesn't change the number of words, and the names
    // aren't all known yet.
    const int count = int(storyWords(text.plain).size());
    if (count < kMinStoryWords || count > kMaxStoryWords)
      report.add(path, "has " + std::to_string(count) + " words, outside " + std::to_string(kMinStoryWords) +
                           ".." + std::to_string(kMaxStoryWords));
    const int sounds = int(std::count_if(story.words.begin(), story.words.end(),
                                         [](const core::Word& w) { return w.head == -1; }));
    if (sounds < kMinSoundWords || sounds > kMaxSoundWords)
      report.add(path, "has " + std::to_string(sounds) + " sound words, not " +
                           std::to_string(kMinSoundWords) + ".." + std::to_string(kMaxSoundWords));
    for (const std::string& f : core::frenchFaults(u32(story.titre))) report.add(path, "title: " + f);
    for (const std::string& f : core::frenchFaults(text.plain)) report.add(path, f);
    for (const core::Word& w : story.words) {
      std::u32string name = text::lowerCase(u32(w.label));
      // An empty label must stay out of the names: in storyWords() it would match the nothing that
      // follows an apostrophe ending a word.
      if (w.head >= 0 && !name.empty() && std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(std::move(name));
    }
    texts.push_back(std::move(text));
  }
  // Built once `names` is complete, with the same indexes as `texts`. A name from any story is
  // replaced in all of them.
  std::vector<std::vector<std::u32string>> words;
  for (const Text& t : texts) words.push_back(storyWords(t.plain, names));
  checkSharedSentences(texts, names, report);
  for (const std::vector<std::u32string>& formula : watchedFormulas()) {
    std::vector<size_t> using_;
    for (size_t i = 0; i < texts.size(); ++i)
      if (holdsSequence(words[i], formula)) using_.push_back(i);
    if (int(using_.size()) <= kMaxFormulaStories) continue;
    std::string list;
    for (size_t i : using_) list += (list.empty() ? "" : ", ") + texts[i].path;
    // With a limit of 3, index 3 is the fourth story that uses the formula, the first one too
    // many.
    report.add(texts[using_[kMaxFormulaStories]].path, "uses \"" + text::toUtf8(joinWords(formula)) +
                                                           "\", a formula " + std::to_string(using_.size()) +
                                                           " stories use (" + list + "), more than " +
                                                           std::to_string(kMaxFormulaStories));
  }
  if (bible) checkPlotDevices(texts, names, *bible, report);
  for (size_t i = 0; i < texts.size(); ++i) {
    // Takes each pair once and puts the report on the later story.
    for (size_t j = 0; j < i; ++j) {
      const double shared = sharedFiveGrams(words[i], words[j]);
      // The unrounded share decides, so 0.102 is reported although the message shows it as 10 %.
      if (shared > kMaxSharedFiveGrams)
        report.add(texts[i].path, "shares " + std::to_string(int(std::lround(shared * 100))) +
                                      " % of its five-word sequences with " + texts[j].path + ", more than " +
                                      std::to_string(int(std::lround(kMaxSharedFiveGrams * 100))) + " %");
    }
  }
}

}  // namespace sw::content
