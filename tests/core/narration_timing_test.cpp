// Timing files as the read-along reads them: sentences with and without their words, the word spoken at a
// time and the word under a character, and damaged files (numbers no type holds, words out of order or
// outside their sentence) refused with one log line each.
#include "core/narration_timing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/log.h"

namespace sw::core {
namespace {

struct Logs {
  std::vector<std::string> lines;
  int id = log::addListener([this](log::Level level, std::string_view m) {
    if (level != log::Level::Debug) lines.emplace_back(m);
  });
  ~Logs() { log::removeListener(id); }
};

// "Léo court. GRRR fait l'ours." laid out: sentence 0 is [0, 10), sentence 1 is [10, 27).
const char* kTwoSentences = R"([
  {"start": 1.0, "end": 2.0, "from": 0, "to": 10, "words": [
    {"start": 1.0, "end": 1.4, "from": 0, "to": 3}, {"start": 1.5, "end": 2.0, "from": 4, "to": 10}]},
  {"start": 2.5, "end": 4.0, "from": 10, "to": 27, "words": [
    {"start": 2.5, "end": 3.0, "from": 10, "to": 14}, {"start": 3.1, "end": 3.4, "from": 15, "to": 19},
    {"start": 3.6, "end": 4.0, "from": 20, "to": 27}]}
])";

TEST(NarrationTimingTest, TheWordSpokenAtATimeAndTheWordUnderACharacter) {
  Logs logs;
  auto t = NarrationTiming::parse(kTwoSentences, "t.json");
  ASSERT_TRUE(t);
  EXPECT_TRUE(logs.lines.empty());
  ASSERT_TRUE(t->hasWords());
  ASSERT_EQ(t->spans()[1].words.size(), 3u);
  struct AtTime {
    float seconds;
    std::optional<WordIndex> word;
  };
  // None while the title is read; the pause after a word, and between sentences, keeps the word read.
  const AtTime times[] = {
      {0.5f, std::nullopt},    {1.0f, WordIndex{0, 0}}, {1.45f, WordIndex{0, 0}}, {1.5f, WordIndex{0, 1}},
      {2.2f, WordIndex{0, 1}}, {3.5f, WordIndex{1, 1}}, {3.9f, WordIndex{1, 2}},  {60.0f, WordIndex{1, 2}},
  };
  for (const AtTime& c : times) EXPECT_EQ(t->wordAt(c.seconds), c.word) << "at " << c.seconds << " s";
  struct AtCharacter {
    int index;
    std::optional<WordIndex> word;
  };
  // Character 3 is the space after "Léo".
  const AtCharacter chars[] = {
      {0, WordIndex{0, 0}},  {2, WordIndex{0, 0}}, {3, std::nullopt},
      {4, WordIndex{0, 1}},  {9, WordIndex{0, 1}}, {14, std::nullopt},
      {26, WordIndex{1, 2}}, {27, std::nullopt},   {-1, std::nullopt},
  };
  for (const AtCharacter& c : chars) EXPECT_EQ(t->wordHolding(c.index), c.word) << "character " << c.index;
  const WordSpan& grrr = t->word(WordIndex{1, 0});
  EXPECT_FLOAT_EQ(grrr.start, 2.5f);
  EXPECT_EQ(grrr.from, 10);
  EXPECT_EQ(grrr.to, 14);
}

TEST(NarrationTimingTest, AFileWithoutWordsTimesSentencesOnly) {
  Logs logs;
  auto t = NarrationTiming::parse(R"([{"start": 1, "end": 2, "from": 0, "to": 10},
                                      {"start": 2.5, "end": 4, "from": 10, "to": 27, "words": []}])",
                                  "t.json");
  ASSERT_TRUE(t);
  EXPECT_TRUE(logs.lines.empty());
  EXPECT_FALSE(t->hasWords());
  EXPECT_EQ(t->sentenceAt(3), 1);
  EXPECT_FALSE(t->wordAt(3));
  EXPECT_FALSE(t->wordHolding(12));
}

// A fault in one word: the sentences stay, every word goes, and one line says why.
TEST(NarrationTimingTest, WordsOutOfOrderOrOutsideTheirSentenceAreDroppedWithOneLine) {
  struct Case {
    const char* name;
    const char* words;  // the second sentence's words; the first's are sound
  };
  const Case cases[] = {
      {"before the previous word ends",
       R"([{"start": 2.5, "end": 3.0, "from": 10, "to": 14}, {"start": 2.9, "end": 3.4, "from": 15, "to": 19}])"},
      {"characters before the previous word's",
       R"([{"start": 2.5, "end": 3.0, "from": 10, "to": 14}, {"start": 3.1, "end": 3.4, "from": 12, "to": 19}])"},
      {"ends before it starts", R"([{"start": 3.0, "end": 2.6, "from": 10, "to": 14}])"},
      {"no characters", R"([{"start": 2.5, "end": 3.0, "from": 14, "to": 14}])"},
      {"starts before its sentence", R"([{"start": 2.0, "end": 3.0, "from": 10, "to": 14}])"},
      {"ends after its sentence", R"([{"start": 3.5, "end": 4.5, "from": 10, "to": 14}])"},
      {"characters before its sentence's", R"([{"start": 2.5, "end": 3.0, "from": 8, "to": 14}])"},
      {"characters after its sentence's", R"([{"start": 2.5, "end": 3.0, "from": 20, "to": 30}])"},
      {"lacks a number", R"([{"start": 2.5, "end": 3.0, "from": 10}])"},
      {"a string time", R"([{"start": "2.5", "end": 3.0, "from": 10, "to": 14}])"},
      {"an index no int holds", R"([{"start": 2.5, "end": 3.0, "from": 1e53, "to": 14}])"},
      {"words not an array", R"({"start": 2.5})"},
  };
  for (const Case& c : cases) {
    Logs logs;
    const std::string json = R"([{"start": 1, "end": 2, "from": 0, "to": 10, "words": [
                                     {"start": 1, "end": 1.4, "from": 0, "to": 3}]},
                                  {"start": 2.5, "end": 4, "from": 10, "to": 27, "words": )" +
                             std::string(c.words) + "}]";
    auto t = NarrationTiming::parse(json, "t.json");
    ASSERT_TRUE(t) << c.name;
    EXPECT_EQ(t->spans().size(), 2u) << c.name;
    EXPECT_FALSE(t->hasWords()) << c.name;
    EXPECT_EQ(t->sentenceAt(3), 1) << c.name;
    ASSERT_EQ(logs.lines.size(), 1u) << c.name;
    EXPECT_NE(logs.lines[0].find("t.json: span 1: "), std::string::npos) << c.name << ": " << logs.lines[0];
  }
}

// Numbers no float or int holds are refused before any cast, as a damaged file.
TEST(NarrationTimingTest, SentencesWithNumbersOutOfRangeAreRefusedWithOneLine) {
  const char* cases[] = {
      R"([{"start": 1, "end": 2, "from": 1e53, "to": 10}])",
      R"([{"start": 1, "end": 2, "from": 0, "to": -1e53}])",
      R"([{"start": 1, "end": 2, "from": 0, "to": 2147483648}])",
      R"([{"start": 1, "end": 2, "from": 0.5, "to": 10}])",
      R"([{"start": 1, "end": 1e300, "from": 0, "to": 10}])",
      R"([{"start": -1e300, "end": 2, "from": 0, "to": 10}])",
      R"([{"start": 3, "end": 2, "from": 0, "to": 10}])",
      R"([{"start": 1, "end": 2, "from": 0, "to": 10}, {"start": 1.5, "end": 2.5, "from": 10, "to": 12}])",
  };
  for (const char* json : cases) {
    Logs logs;
    EXPECT_FALSE(NarrationTiming::parse(json, "t.json")) << json;
    EXPECT_EQ(logs.lines.size(), 1u) << json;
  }
}

}  // namespace
}  // namespace sw::core
