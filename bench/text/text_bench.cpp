// Rich-text layout of a story-sized text: with its glyphs already in the atlases, and the very first layout.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/text/rich_text.h"
#include "platform/text/text_engine.h"

namespace {

// The benchmarks refer to these files only through the names that addFonts registers for them.
const char* kRegular = "/usr/share/fonts/truetype/quicksand/Quicksand-Regular.ttf";
const char* kBold = "/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf";

// About 2,000 characters of French with 20 tags (bold, size, colour, font, link), as a story page shows.
std::string story() {
  // Sentence and tag indexes both advance by one per round while tags last, so each sentence meets
  // the same tag whenever it is wrapped: the first gets <b>, the second <size=60>.
  const char* sentences[] = {
      "Il était une fois, au bord d’une forêt très ancienne, un petit dragon qui n’aimait pas le feu. ",
      "Chaque matin, il regardait les nuages et se demandait où ils allaient. ",
      "« Pourquoi ne pas les suivre ? » lui dit un jour l’écureuil, perché sur sa branche. ",
      "Alors le dragon déplia ses ailes, prit une grande inspiration et s’envola vers l’horizon. ",
      "Au-dessus des champs de blé, il croisa une cigogne qui rentrait d’Afrique. ",
  };
  const char* tags[][2] = {{"<b>", "</b>"},
                           {"<size=60>", "</size>"},
                           {"<color=#ff8800>", "</color>"},
                           {"<font=\"Bariol_Regular SDF\">", "</font>"},
                           {"<link=\"mot\">", "</link>"}};
  std::string text;
  int tagCount = 0;
  // The length is measured on the parsed text, not on the raw string, and checked before each
  // sentence, so the last one may carry the text past 2,000. Parsing again every round is slow but
  // untimed: the benchmarks call story() before their loops.
  for (int k = 0; sw::text::parseRichText(text, {}).characters.size() < 2000; ++k) {
    std::string sentence = sentences[k % 5];
    if (tagCount < 20) {
      // Wraps the sentence's third word in a tag.
      size_t a = sentence.find(' ', sentence.find(' ') + 1) + 1;
      // In "Il était une fois", a is the start of "une" and b the space after it, giving "Il était
      // <b>une</b> fois". Cutting at ASCII spaces cannot split a multi-byte letter.
      size_t b = sentence.find(' ', a);
      const auto& tag = tags[tagCount % 5];
      sentence = sentence.substr(0, a) + tag[0] + sentence.substr(a, b - a) + tag[1] + sentence.substr(b);
      ++tagCount;
    }
    text += sentence;
    if (k % 4 == 3) text += "\n\n";
  }
  return text;
}

// The regular name must stay the one written in the story's <font> tag, and the bold one the name
// BM_AdvanceOfWord asks for.
void addFonts(sw::text::TextEngine& engine) {
  engine.addFontFile("Bariol_Bold SDF", kBold);
  engine.addFontFile("Bariol_Regular SDF", kRegular);
  engine.setBoldVariant("Bariol_Regular SDF", "Bariol_Bold SDF");
  engine.setDefaultFont("Bariol_Bold SDF");
}

sw::text::TextStyle storyStyle() {
  sw::text::TextStyle style;
  style.size = 48;
  return style;
}

// Both layout benchmarks use this rectangle and storyStyle(), so they lay out the same text under
// the same conditions.
const sw::text::TextRect kRect{-600, -20000, 1200, 20000};

void BM_LayoutStoryWarm(benchmark::State& state) {
  sw::text::TextEngine engine;
  addFonts(engine);
  const std::string text = story();
  // This untimed layout does the first-use glyph work, which would otherwise fall into the first
  // timed iteration.
  engine.layout(text, storyStyle(), kRect);
  for (auto _ : state) {
    auto layout = engine.layout(text, storyStyle(), kRect);
    benchmark::DoNotOptimize(layout);
  }
  state.counters["chars"] = double(engine.layout(text, storyStyle(), kRect)->characters.size());
}
BENCHMARK(BM_LayoutStoryWarm)->Unit(benchmark::kMicrosecond);

// Fonts loaded, atlases empty: shaping plus rasterising every glyph the story uses.
void BM_LayoutStoryFirst(benchmark::State& state) {
  const std::string text = story();
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh engine for each iteration is what keeps the atlases empty; reusing one would measure
    // the warm case from the second iteration on.
    auto engine = std::make_unique<sw::text::TextEngine>();
    addFonts(*engine);
    state.ResumeTiming();
    auto layout = engine->layout(text, storyStyle(), kRect);
    benchmark::DoNotOptimize(layout);
    state.PauseTiming();
    // The engine is destroyed while the clock is stopped, so its teardown is not counted as layout
    // time.
    engine.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LayoutStoryFirst)->Unit(benchmark::kMillisecond);

// Here the engine's construction and destruction are timed along with the font loading, which
// BM_LayoutStoryFirst leaves out.
void BM_LoadFonts(benchmark::State& state) {
  for (auto _ : state) {
    sw::text::TextEngine engine;
    addFonts(engine);
    benchmark::DoNotOptimize(engine);
  }
}
BENCHMARK(BM_LoadFonts)->Unit(benchmark::kMicrosecond);

void BM_ParseStory(benchmark::State& state) {
  const std::string text = story();
  for (auto _ : state) {
    auto parsed = sw::text::parseRichText(text, sw::text::CharStyle{});
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ParseStory)->Unit(benchmark::kMicrosecond);

void BM_AdvanceOfWord(benchmark::State& state) {
  sw::text::TextEngine engine;
  addFonts(engine);
  // The word is 10 characters but 13 bytes in UTF-8, since the apostrophe takes three and the é
  // two.
  for (auto _ : state) benchmark::DoNotOptimize(engine.advanceOf("l’écureuil", "Bariol_Bold SDF", 60));
}
BENCHMARK(BM_AdvanceOfWord);

}  // namespace
