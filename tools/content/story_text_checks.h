// The checks on the words of the stories: each story's length and sound words, the French contractions and
// elisions it must not lack, and how much any two stories have in common.
#pragma once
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

// The words of a laid-out text, lower-cased: runs of letters, digits, apostrophes and hyphens. A word that is
// one of `names` (lower-cased), or ends in one after an apostrophe ("d’oscar"), has the name replaced by "·",
// so that two stories differing only in their heroes' names give the same words.
std::vector<std::u32string> storyWords(std::u32string_view text,
                                       const std::vector<std::u32string>& names = {});

// The contractions and elisions `text` lacks, one line each: "de le" / "à les" for "du" / "aux", and a word
// that elides left whole before a vowel or a mute h ("de Oscar", "que il", "la abeille", "si il").
std::vector<std::string> frenchFaults(std::u32string_view text);

// The part of the five-word sequences of the shorter word list that also occur in the other, 0 when either
// has none.
double sharedFiveGrams(const std::vector<std::u32string>& a, const std::vector<std::u32string>& b);

// Every story of `titles`: kMinStoryWords..kMaxStoryWords words, kMinSoundWords..kMaxSoundWords sound words
// (word bubbles without a head), no French fault in its title or text, and no two stories sharing more than
// kMaxSharedFiveGrams of their five-word sequences once the heroes' names (the labels of the bubbles with a
// head) are set aside.
void checkStoryTexts(const Pack& pack, const core::Titles& titles, Report& report);

}  // namespace sw::content
