// Read-along timings of a narration: when the voice reads each sentence of a story, and each word of it, and
// which characters of the laid-out story text that sentence or word covers.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sw {
class Scene;
}

namespace sw::core {

// One word as the reader counts words (letters between spaces, a hero's name or a sound word included):
// spoken from `start` to `end` seconds of the narration; characters [`from`, `to`) of the laid-out story
// text.
struct WordSpan {
  float start = 0;
  float end = 0;
  int from = 0;
  int to = 0;
};

// One sentence: read from `start` to `end` seconds of the narration; characters [`from`, `to`) of the story
// text as the text engine lays it out (tags removed). `words` is empty when the file times sentences only.
struct SentenceSpan {
  float start = 0;
  float end = 0;
  int from = 0;
  int to = 0;
  std::vector<WordSpan> words;
};

// A word of the timing: the sentence it belongs to and its place in that sentence's words.
struct WordIndex {
  int sentence = -1;
  int word = -1;
  bool operator==(const WordIndex&) const = default;
};

class NarrationTiming {
 public:
  NarrationTiming() = default;
  explicit NarrationTiming(std::vector<SentenceSpan> spans) : spans_(std::move(spans)) {}

  // The spans of a timing file ([{"start", "end", "from", "to", "words": [...]?}, ...]), or none when the
  // text is not such an array or its sentences are out of order (one log line naming `what`): a read-along
  // that jumps backwards or highlights two sentences at once is worse than none. Words out of order, or
  // reaching outside their sentence in time or characters, are dropped from every sentence (one log line):
  // the read-along then marks sentences only.
  static std::optional<NarrationTiming> parse(std::string_view json, std::string_view what);

  const std::vector<SentenceSpan>& spans() const { return spans_; }
  bool empty() const { return spans_.empty(); }
  // Some sentence has its words timed.
  bool hasWords() const;

  // The sentence being read at `seconds`: the last one begun by then, kept through the pause after it; -1
  // before the first (the title is being read).
  int sentenceAt(float seconds) const;
  // The sentence holding character `index`, or the first one after it; -1 past the last.
  int sentenceFrom(int index) const;

  // The word being spoken at `seconds`: the last word begun by then in the sentence being read, kept through
  // the pause after it; none before that sentence's first word or when its words are not timed.
  std::optional<WordIndex> wordAt(float seconds) const;
  // The word whose characters hold character `index`; none between words or in an untimed sentence.
  std::optional<WordIndex> wordHolding(int index) const;
  // The span of a word found by wordAt or wordHolding.
  const WordSpan& word(WordIndex w) const { return spans_[size_t(w.sentence)].words[size_t(w.word)]; }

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
