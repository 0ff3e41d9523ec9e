/*
 * Turns a timing file into ordered sentence and word spans, then answers which sentence or word
 * belongs to a moment or a character. parse is strict about sentences, where one bad span rejects
 * the file, and lenient about words, where a fault costs only the word marks. The lookups are
 * binary searches that rely on the order parse has checked; spans handed straight to the
 * constructor must already keep it.
 */
#include "core/narration_timing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/log.h"
#include "platform/json/json.h"

namespace sw::core {

namespace {

// Time a word may reach past its sentence's edges: the file rounds both to the millisecond on its own.
constexpr float kEdgeSlack = 0.0015f;

// The number `key` of a span as a time in seconds or a character index; none when absent, not a number, not
// finite, or beyond what the type holds (cast unchecked, such a value is undefined behaviour).
std::optional<float> seconds(const Json& e, const char* key) {
  if (!e.is_object() || !e.contains(key) || !e[key].is_number()) return std::nullopt;
  const double v = e[key].get<double>();
  if (!std::isfinite(v) || std::abs(v) > double(std::numeric_limits<float>::max())) return std::nullopt;
  return float(v);
}
std::optional<int> characterIndex(const Json& e, const char* key) {
  if (!e.is_object() || !e.contains(key) || !e[key].is_number()) return std::nullopt;
  const double v = e[key].get<double>();
  // A whole number written as 12.0 is accepted, 12.5 is not. The limits of int are exact in a
  // double, so the comparison needs no margin.
  if (!std::isfinite(v) || v != std::floor(v) || v < double(std::numeric_limits<int>::min()) ||
      v > double(std::numeric_limits<int>::max()))
    return std::nullopt;
  return int(v);
}

template <class S>
std::optional<S> readSpan(const Json& e) {
  auto start = seconds(e, "start"), end = seconds(e, "end");
  auto from = characterIndex(e, "from"), to = characterIndex(e, "to");
  if (!start || !end || !from || !to) return std::nullopt;
  S s;
  s.start = *start;
  s.end = *end;
  s.from = *from;
  s.to = *to;
  return s;
}

// Why the words of `e` cannot be read against their sentence `s`, or empty when they can (stored in s.words).
std::string readWords(const Json& e, SentenceSpan& s) {
  // Safe to ask for a key here: parse calls this after readSpan has found `e` to be an object.
  if (!e.contains("words")) return {};
  const Json& words = e["words"];
  if (!words.is_array()) return "\"words\" is not an array";
  s.words.reserve(words.size());
  for (const Json& w : words) {
    // Words are stored as they pass, so the count so far is the index of the one being read, from
    // 0.
    const std::string which = "word " + std::to_string(s.words.size());
    auto span = readSpan<WordSpan>(w);
    if (!span) return which + " lacks a number start, end, from or to";
    // Neighbours may touch (start equal to the previous end) but not overlap. A word may last no
    // time, yet must cover at least one character.
    const WordSpan* prev = s.words.empty() ? nullptr : &s.words.back();
    if (!(span->end >= span->start && span->to > span->from) ||
        (prev && (span->start < prev->end || span->from < prev->to)))
      return which + " is out of order";
    if (span->start < s.start - kEdgeSlack || span->end > s.end + kEdgeSlack || span->from < s.from ||
        span->to > s.to)
      return which + " lies outside its sentence";
    s.words.push_back(*span);
  }
  return {};
}

}  // namespace

std::optional<NarrationTiming> NarrationTiming::parse(std::string_view json, std::string_view what) {
  auto doc = parseJson(json, what);
  if (!doc) return std::nullopt;
  if (!doc->is_array()) {
    log::warn(std::string(what) + ": not an array of sentence spans");
    return std::nullopt;
  }
  std::vector<SentenceSpan> spans;
  spans.reserve(doc->size());
  std::string wordFault;
  for (const Json& e : *doc) {
    auto s = readSpan<SentenceSpan>(e);
    if (!s) {
      log::warn(std::string(what) + ": a span lacks a number start, end, from or to");
      return std::nullopt;
    }
    const SentenceSpan* prev = spans.empty() ? nullptr : &spans.back();
    if (!(s->start >= 0 && s->end >= s->start && s->from >= 0 && s->to >= s->from) ||
        (prev && (s->start < prev->end || s->from < prev->to))) {
      log::warn(std::string(what) + ": span " + std::to_string(spans.size()) + " is out of order");
      return std::nullopt;
    }
    // After the first word fault, the words of later sentences are no longer read, but their
    // sentence spans are still checked and can still reject the file.
    if (wordFault.empty()) {
      std::string fault = readWords(e, *s);
      if (!fault.empty()) wordFault = "span " + std::to_string(spans.size()) + ": " + fault;
    }
    spans.push_back(std::move(*s));
  }
  if (!wordFault.empty()) {
    log::warn(std::string(what) + ": " + wordFault + "; the words are not marked, only the sentences");
    // Sentences read before the fault already hold words, and the faulty one may hold some, so all
    // are cleared.
    for (SentenceSpan& s : spans) s.words.clear();
  }
  return NarrationTiming(std::move(spans));
}

bool NarrationTiming::hasWords() const {
  return std::any_of(spans_.begin(), spans_.end(), [](const SentenceSpan& s) { return !s.words.empty(); });
}

int NarrationTiming::sentenceAt(float seconds) const {
  // Finds the first sentence starting after `seconds` and steps back one: with starts 0.5, 2 and
  // 5, 3 s gives index 1, and 0.2 s gives -1.
  auto it = std::upper_bound(spans_.begin(), spans_.end(), seconds,
                             [](float t, const SentenceSpan& s) { return t < s.start; });
  return int(it - spans_.begin()) - 1;
}

int NarrationTiming::sentenceFrom(int index) const {
  // Sentences do not overlap, so their ends never decrease and can be searched. With [0, 10) and
  // [12, 20), character 10 lies in the gap and gives sentence 1.
  auto it = std::lower_bound(spans_.begin(), spans_.end(), index,
                             [](const SentenceSpan& s, int i) { return s.to <= i; });
  return it == spans_.end() ? -1 : int(it - spans_.begin());
}

std::optional<WordIndex> NarrationTiming::wordAt(float seconds) const {
  const int s = sentenceAt(seconds);
  if (s < 0) return std::nullopt;
  const auto& words = spans_[size_t(s)].words;
  auto it = std::upper_bound(words.begin(), words.end(), seconds,
                             [](float t, const WordSpan& w) { return t < w.start; });
  // Also covers a sentence without timed words, where begin and end are the same.
  if (it == words.begin()) return std::nullopt;
  return WordIndex{s, int(it - words.begin()) - 1};
}

std::optional<WordIndex> NarrationTiming::wordHolding(int index) const {
  const int s = sentenceFrom(index);
  if (s < 0) return std::nullopt;
  const auto& words = spans_[size_t(s)].words;
  auto it =
      std::lower_bound(words.begin(), words.end(), index, [](const WordSpan& w, int i) { return w.to <= i; });
  // The search gives the first word ending after `index`, which may start after it too: with [0,
  // 3) and [4, 9), character 3 finds the second word and is refused because 4 > 3.
  if (it == words.end() || it->from > index) return std::nullopt;
  return WordIndex{s, int(it - words.begin())};
}

namespace paths {
std::string storyTiming(int assetId) {
  return "sounds/histoires/" + std::to_string(assetId) + ".timing.json";
}
}  // namespace paths

}  // namespace sw::core
