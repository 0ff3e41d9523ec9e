// Read-along timings of a narration: when the voice reads each sentence of a story, and which characters of
// the laid-out story text that sentence covers.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sw {
class Scene;
}

namespace sw::core {

// One sentence: read from `start` to `end` seconds of the narration; characters [`from`, `to`) of the story
// text as the text engine lays it out (tags removed).
struct SentenceSpan {
  float start = 0;
  float end = 0;
  int from = 0;
  int to = 0;
};

class NarrationTiming {
 public:
  NarrationTiming() = default;
  explicit NarrationTiming(std::vector<SentenceSpan> spans) : spans_(std::move(spans)) {}

  // The spans of a timing file ([{"start", "end", "from", "to"}, ...]), or none when the text is not such an
  // array or its spans are out of order (one log line naming `what`): a read-along that jumps backwards or
  // highlights two sentences at once is worse than none.
  static std::optional<NarrationTiming> parse(std::string_view json, std::string_view what);

  const std::vector<SentenceSpan>& spans() const { return spans_; }
  bool empty() const { return spans_.empty(); }

  // The sentence being read at `seconds`: the last one begun by then, kept through the pause after it; -1
  // before the first (the title is being read).
  int sentenceAt(float seconds) const;
  // The sentence holding character `index`, or the first one after it; -1 past the last.
  int sentenceFrom(int index) const;

 private:
  std::vector<SentenceSpan> spans_;
};

// The timing file of a story from the scene's assets, or none when it is missing or damaged (one log line).
std::optional<NarrationTiming> loadStoryTiming(Scene& scene, int assetId);
// The characters [from, to) of a story's rich text as it is laid out (tags removed), UTF-8.
std::string storyCharacters(std::string_view richText, int from, int to);

namespace paths {
// Beside the narration: "sounds/histoires/" + asset id + ".timing.json".
std::string storyTiming(int assetId);
}  // namespace paths

}  // namespace sw::core
