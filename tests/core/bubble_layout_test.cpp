// The room kept around a word bubble, laid out by the text engine in each reading mode: the bubble takes all
// of it and no more, and punctuation after a bubble keeps from it the clearance it keeps after a comma.
#include "core/bubble_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/story_geometry.h"
#include "platform/text/rich_text.h"
#include "platform/text/text_engine.h"

namespace sw::core::story {
namespace {

text::TextEngine& engine() {
  static text::TextEngine* e = [] {
    auto* engine = new text::TextEngine();
    EXPECT_TRUE(engine->addFontFile("default", "/usr/share/fonts/truetype/comfortaa/Comfortaa-Regular.ttf") &&
                engine->addFontFile("OpenDyslexic",
                                    "/usr/share/fonts/opentype/opendyslexic/OpenDyslexic-Regular.otf"))
        << "install the fonts of scripts/deps/text.txt";
    return engine;
  }();
  return *e;
}

struct Mode {
  const char* name;
  const char* font;
  float size;
};

void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

class BubbleRoom : public ::testing::TestWithParam<Mode> {};

// One bubbled word of each kind, each in the middle of its own line: a name with its head before a comma, a
// sound before a no-break space and "!", a word between two words.
TEST_P(BubbleRoom, IsTheBubblesAndNoMore) {
  const Mode& m = GetParam();
  const std::string rich =
      "Voici <pad=0em>Rosalie</pad>, une souris.\n"
      "Elle criait <pad=0em>HOP</pad>\u00a0! très fort.\n"
      "Puis le <pad=0em>tambour</pad> jouait.";
  std::vector<Word> words(3);
  words[0].label = "Rosalie";
  words[0].head = 2;
  words[1].label = "HOP";
  words[2].label = "tambour";
  const std::string fitted = fitBubbleRooms(
      rich, words, [&](const std::string& l) { return engine().advanceOf(l, m.font, kReferenceTextSize); },
      fontLines(engine(), m.font, m.size));
  text::TextStyle style;
  style.font = m.font;
  style.size = m.size;
  style.alignment = text::HorizontalAlignment::Center;
  auto laid = engine().layout(fitted, style, {0, -10000, 1300, 10000});
  ASSERT_TRUE(laid);
  ASSERT_EQ(laid->lines.size(), 3u);

  const float scale = m.size / kReferenceTextSize;
  const float clearance = kBubbleClearance * scale;
  // Kerning inside a label moves its letters by a unit or so against the sum of their advances.
  const float tolerance = 1.5f * scale;
  const std::u32string& chars = laid->text;
  for (const Word& w : words) {
    SCOPED_TRACE(w.label);
    const std::u32string label = text::parseRichText(w.label, {}, false).characters;
    const size_t at = chars.find(label);
    ASSERT_NE(at, std::u32string::npos);
    const text::CharacterInfo& first = laid->characters[at];
    float localX = 0, localY = 0;
    ASSERT_TRUE(bubbleOffset(*laid, int(at), w.label, localX, localY));
    const float width = engine().advanceOf(w.label, m.font, m.size);
    const float cx = first.topLeft.x + localX, cy = first.topLeft.y + localY;
    const Box bubble = bubbleBox(cx, cy, width, scale);
    const float left = w.head == -1 ? bubble.xMin : std::min(bubble.xMin, headBox(cx, cy, width, scale).xMin);

    // After: the comma, the "!" beyond the no-break space (which stands in the room), or the next word one
    // space further.
    size_t next = at + label.size();
    float space = 0;
    if (chars[next] == 0xA0) ++next;
    if (chars[next] == U' ') space = laid->characters[next++].advance;
    EXPECT_NEAR(laid->characters[next].origin - bubble.xMax, clearance + space, tolerance)
        << "from the bubble to \"" << text::toUtf8(std::u32string(1, chars[next])) << "\"";
    // Before: the word before, one space away from the bubble or its head.
    const text::CharacterInfo& before = laid->characters[at - 2];
    EXPECT_NEAR(left - (before.origin + before.advance), clearance + laid->characters[at - 1].advance,
                tolerance);
    // Above and below: the line keeps what the bubble reaches beyond its ascender and descender lines.
    const text::LineInfo& line = laid->lines[size_t(first.lineNumber)];
    EXPECT_NEAR(line.roomAbove, std::max(0.0f, bubble.yMax + clearance - line.ascender), 0.5f);
    EXPECT_NEAR(line.roomBelow, std::max(0.0f, line.descender - bubble.yMin + clearance), 0.5f);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, BubbleRoom,
                         ::testing::Values(Mode{"normal", "default", 64}, Mode{"large", "default", 80},
                                           Mode{"dyslexic", "OpenDyslexic", 64}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sw::core::story
