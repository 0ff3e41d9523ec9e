/*
 * Reads the sentence spans of a narration and finds the sentence for a moment or a character by
 * binary search. parse refuses the whole file at the first bad span, because both searches need
 * spans sorted in time and in text. storyCharacters cuts a range out of the text after its tags
 * are removed.
 */
#include "core/narration_timing.h"

#include <algorithm>

#include "core/scene_assets.h"
#include "platform/engine/log.h"
#include "platform/json/json.h"
#include "platform/text/rich_text.h"

namespace sw::core {

std::optional<NarrationTiming> NarrationTiming::parse(std::string_view json, std::string_view what) {
  auto doc = parseJson(json, what);
  if (!doc) return std::nullopt;
  if (!doc->is_array()) {
    log::warn(std::string(what) + ": not an array of sentence spans");
    return std::nullopt;
  }
  std::vector<SentenceSpan> spans;
  spans.reserve(doc->size());
  for (const Json& e : *doc) {
    auto num = [&](const char* key) { return e.is_object() && e.contains(key) && e[key].is_number(); };
    if (!num("start") || !num("end") || !num("from") || !num("to")) {
      log::warn(std::string(what) + ": a span lacks a number start, end, from or to");
      return std::nullopt;
    }
    SentenceSpan s{e["start"].get<float>(), e["end"].get<float>(), e["from"].get<int>(), e["to"].get<int>()};
    const SentenceSpan* prev = spans.empty() ? nullptr : &spans.back();
    // Neighbours may touch but not overlap: after a span with `to` 40, the next may begin at 40
    // but not at 39. The logged number counts from 0.
    if (!(s.start >= 0 && s.end >= s.start && s.from >= 0 && s.to >= s.from) ||
        (prev && (s.start < prev->end || s.from < prev->to))) {
      log::warn(std::string(what) + ": span " + std::to_string(spans.size()) + " is out of order");
      return std::nullopt;
    }
    spans.push_back(s);
  }
  return NarrationTiming(std::move(spans));
}

int NarrationTiming::sentenceAt(float seconds) const {
  auto it = std::upper_bound(spans_.begin(), spans_.end(), seconds,
                             [](float t, const SentenceSpan& s) { return t < s.start; });
  return int(it - spans_.begin()) - 1;
}

// `to` is exclusive: with [0, 10) and [12, 20), index 9 gives 0, 10 gives 1 and 20 gives -1.
int NarrationTiming::sentenceFrom(int index) const {
  auto it = std::lower_bound(spans_.begin(), spans_.end(), index,
                             [](const SentenceSpan& s, int i) { return s.to <= i; });
  return it == spans_.end() ? -1 : int(it - spans_.begin());
}

std::optional<NarrationTiming> loadStoryTiming(Scene& scene, int assetId) {
  const std::string path = paths::storyTiming(assetId);
  auto text = SceneAssets::of(scene).text(path);
  if (!text) return std::nullopt;
  return NarrationTiming::parse(*text, path);
}

std::string storyCharacters(std::string_view richText, int from, int to) {
  std::u32string chars = text::parseRichText(richText, {}).characters;
  const int n = int(chars.size());
  from = std::clamp(from, 0, n);
  // `from` is clamped first because it is the lower bound here; a reversed range therefore gives
  // an empty text.
  to = std::clamp(to, from, n);
  return text::toUtf8(std::u32string_view(chars).substr(size_t(from), size_t(to - from)));
}

namespace paths {
std::string storyTiming(int assetId) {
  return "sounds/histoires/" + std::to_string(assetId) + ".timing.json";
}
}  // namespace paths

}  // namespace sw::core
