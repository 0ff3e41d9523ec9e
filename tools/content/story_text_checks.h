// The checks on the words of the stories: each story's length and sound words, the French contractions and
// elisions it must not lack (core::frenchFaults), how much any two stories have in common (their five-word
// sequences, a sentence they share, a formula many of them use), and the plot devices of the story bible none
// may overuse.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/content_pack.h"
#include "core/content_records.h"

namespace sw::content {

inline constexpr int kMinStoryWords = 180;
inline constexpr int kMaxStoryWords = 260;
inline constexpr int kMinSoundWords = 1;
inline constexpr int kMaxSoundWords = 3;
// Two stories may share at most this part of their five-word sequences (of the story that has fewer).
inline constexpr double kMaxSharedFiveGrams = 0.10;

// The words of a laid-out text (text::findWords), lower-cased. A word that is one of `names` (lower-cased),
// or ends in one after an apostrophe ("d’oscar"), has the name replaced by "·", so that two stories differing
// only in their heroes' names give the same words.
std::vector<std::u32string> storyWords(std::u32string_view text,
                                       const std::vector<std::u32string>& names = {});

// The part of the five-word sequences of the shorter word list that also occur in the other, 0 when either
// has none.
double sharedFiveGrams(const std::vector<std::u32string>& a, const std::vector<std::u32string>& b);

// A sentence of at least this many words (the heroes' names aside) is in one story only.
inline constexpr int kMinSharedSentenceWords = 4;
// A watched formula ("NOM réfléchit", "a une idée") is in at most this many stories.
inline constexpr int kMaxFormulaStories = 3;

// The sentences of a laid-out text as [begin, end) character ranges: a sentence ends after a run of . ! ? …
// and at a line feed; ranges holding no word are left out.
std::vector<std::pair<size_t, size_t>> storySentences(std::u32string_view text);

// The formulas no more than kMaxFormulaStories stories may use, as words of storyWords() ("·" a hero's name).
const std::vector<std::vector<std::u32string>>& watchedFormulas();

// What the validator reads of the story bible (content/stories/bible.json): each hero's object, as the word a
// story names it by, and the plot devices it watches. A device shows in a sentence (or a paragraph) holding,
// for each of its groups, a word that starts with one of the group's stems; "{objet}" stands for the objects
// of the story's heroes. At most `max` stories may use each.
struct PlotDevice {
  std::string id, said;
  bool paragraph = false;
  int max = 2;
  std::vector<std::vector<std::u32string>> groups;
};
struct StoryBible {
  std::vector<std::u32string> objects;  // by character number
  std::vector<PlotDevice> devices;
};
// The bible read from its JSON text, or nullopt with `error` set.
std::optional<StoryBible> parseStoryBible(std::string_view json, std::string& error);

// Whether the words of a sentence or paragraph show `device` for a story whose heroes' objects are `objects`.
bool showsPlotDevice(const PlotDevice& device, const std::vector<std::u32string>& words,
                     const std::vector<std::u32string>& objects);

// Every story of `titles`: kMinStoryWords..kMaxStoryWords words, kMinSoundWords..kMaxSoundWords sound words
// (word bubbles without a head), no French fault in its title or text, and no two stories sharing more than
// kMaxSharedFiveGrams of their five-word sequences once the heroes' names (the labels of the bubbles with a
// head) are set aside; no sentence of kMinSharedSentenceWords words or more, names aside, in two stories
// (sentences holding a sound word aside); no watched formula in more than kMaxFormulaStories stories; and,
// with a `bible`, no plot device in more stories than it allows.
void checkStoryTexts(const Pack& pack, const core::Titles& titles, Report& report,
                     const StoryBible* bible = nullptr);

}  // namespace sw::content
