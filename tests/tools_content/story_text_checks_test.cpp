// The checks on the words of the stories: words with the heroes' names set aside, the part of their five-word
// sequences two stories share, their sentences, and the plot devices of the story bible.
#include "content/story_text_checks.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/text/rich_text.h"

namespace sw::content {
namespace {

std::u32string u32(const std::string& s) { return text::parseRichText(s, {}, false).characters; }

TEST(StoryWords, AreLowerCasedWithTheNamesSetAside) {
  const std::vector<std::u32string> names = {U"oscar", U"zoé"};
  const std::vector<std::u32string> expected = {
      U"écoute", U"·", U"le", U"coquillage", U"d’·", U"et", U"l’arc-en-ciel", U"œil", U"oscarine"};
  EXPECT_EQ(
      storyWords(u32("« Écoute, Zoé ! » Le coquillage d’Oscar\u00a0et l’arc-en-ciel. Œil Oscarine"), names),
      expected);
}

TEST(SharedFiveGrams, MeasuresHowMuchTwoStoriesHaveInCommon) {
  const std::vector<std::u32string> names = {U"léon", U"hugo", U"gaspard", U"oscar"};
  auto words = [&](const char* s) { return storyWords(u32(s), names); };
  const auto a = words("Léon et Hugo ne veulent pas dormir ce soir, ils jouent sous la lune.");
  // The same story with other names is the same story.
  EXPECT_DOUBLE_EQ(sharedFiveGrams(a, words("Gaspard et Oscar ne veulent pas dormir ce soir, ils jouent sous "
                                            "la lune.")),
                   1.0);
  EXPECT_DOUBLE_EQ(sharedFiveGrams(a, a), 1.0);
  EXPECT_DOUBLE_EQ(sharedFiveGrams(a, words("Une tortue marche sur la plage aux galets, très lentement.")),
                   0.0);
  // Shorter than five words: nothing to share.
  EXPECT_DOUBLE_EQ(sharedFiveGrams(a, words("ne veulent pas dormir")), 0.0);
  // "ne veulent pas dormir ce" and "veulent pas dormir ce soir" of the shorter one's six sequences.
  EXPECT_NEAR(sharedFiveGrams(a, words("Ils ne veulent pas dormir ce soir du tout, non")), 2.0 / 6, 1e-9);
}

TEST(StorySentences, EndAfterTheirMarksAndAtLineFeeds) {
  const std::u32string text =
      u32("« Oh non ! crie-t-il. J’ai brisé la lune… » Puis rien\n\nUn autre ?! Fin.");
  std::vector<std::string> got;
  for (auto [begin, end] : storySentences(text)) got.push_back(text::toUtf8(text.substr(begin, end - begin)));
  const std::vector<std::string> expected = {"« Oh non !",   " crie-t-il.", " J’ai brisé la lune…",
                                             " » Puis rien", "Un autre ?!", " Fin."};
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(storySentences(u32(" ... \n « » ")).empty());
}

TEST(PlotDevices, ShowWhenEveryGroupHasAWord) {
  std::string error;
  auto bible =
      parseStoryBible(R"({"heros": [{"objet": {"cle": "Tambour"}}, {"objet": {"cle": "cerf-volant"}}],
      "ressorts": [{"id": "objet-donne", "dit": "un héros donne son objet", "mots": [["{objet}"], ["donn", "offr"]]},
                   {"id": "perdu", "dans": "paragraphe", "max": 3, "mots": [["cerf-volant"], ["s’envol"]]}]})",
                      error);
  ASSERT_TRUE(bible) << error;
  ASSERT_EQ(bible->devices.size(), 2u);
  EXPECT_EQ(bible->objects, (std::vector<std::u32string>{U"tambour", U"cerf-volant"}));
  EXPECT_FALSE(bible->devices[0].paragraph);
  EXPECT_EQ(bible->devices[0].max, 2);
  EXPECT_TRUE(bible->devices[1].paragraph);
  EXPECT_EQ(bible->devices[1].max, 3);
  const std::vector<std::u32string> names = {U"léon"};
  auto shows = [&](int device, const char* text, std::vector<std::u32string> objects) {
    return showsPlotDevice(bible->devices[size_t(device)], storyWords(u32(text), names), objects);
  };
  EXPECT_TRUE(shows(0, "Léon lui donne son tambour.", {U"tambour"}));
  EXPECT_TRUE(shows(0, "Il offre son TAMBOUR.", {U"tambour"}));
  // Someone else's object, or the object without the giving.
  EXPECT_FALSE(shows(0, "Léon lui donne son tambour.", {U"pelote"}));
  EXPECT_FALSE(shows(0, "Léon joue du tambour.", {U"tambour"}));
  EXPECT_TRUE(shows(1, "Le cerf-volant s’envole !", {}));
  EXPECT_FALSE(shows(1, "Le cerf-volant vole haut.", {}));

  const char* broken[][2] = {
      {"[]", "is not a story bible"},
      {R"({"heros": [{"nom": "Léon"}]})", "hero 0 has no \"objet\" with its \"cle\""},
      {R"({"heros": [], "ressorts": {}})", "\"ressorts\" is not an array"},
      {R"({"heros": [], "ressorts": [{"id": "x"}]})", "lacks its \"id\" or its \"mots\""},
      {R"({"heros": [], "ressorts": [{"id": "x", "mots": [["a"], []]}]})", "\"x\" has an empty group"},
  };
  for (auto& [json, fault] : broken) {
    error.clear();
    EXPECT_FALSE(parseStoryBible(json, error)) << json;
    EXPECT_NE(error.find(fault), std::string::npos) << json << ": " << error;
  }
}

TEST(WatchedFormulas, AreWordsAsStoryWordsGivesThem) {
  // "NOM réfléchit" is the hero's name set aside, then the verb.
  const auto words = storyWords(u32("Puis Zoé réfléchit."), {U"zoé"});
  const auto& formulas = watchedFormulas();
  EXPECT_NE(std::find(formulas.begin(), formulas.end(), std::vector<std::u32string>{U"·", U"réfléchit"}),
            formulas.end());
  EXPECT_TRUE(std::search(words.begin(), words.end(), formulas[0].begin(), formulas[0].end()) != words.end());
}

}  // namespace
}  // namespace sw::content
