/*
 * Checks the text layout engine through its result tables: tagged UTF-8 goes in with a style and a
 * rectangle, and the tests read back characters, words, lines, links and glyph quads. Indices in
 * these tables count code points of the parsed text, so tags take up none and an accented letter
 * takes one. The y axis points up and the helper rectangles have their top edge at 0, so later
 * lines have smaller baselines. Most tests share one engine with three fonts and compare two
 * layouts of nearly the same text, which keeps font metrics out of the expected values. The last
 * test covers the block that caches a layout until one of its inputs changes.
 */
#include "platform/text/text_layout.h"

#include <gtest/gtest.h>
#include <hb.h>

#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/text/rich_text.h"
#include "platform/text/text_block.h"
#include "platform/text/text_engine.h"
#include "text_fonts.h"

namespace sw::text {
namespace {

using testing_fonts::engine;

// Size 40 is what the literal numbers in many tests rest on: 1em is 40 units and 0.5em is 20.
TextStyle style(float size = 40, std::string font = {}) {
  TextStyle s;
  s.size = size;
  s.font = std::move(font);
  return s;
}

// A rectangle whose top edge is y = 0.
TextRect rect(float width, float height = 1000) { return {0, -height, width, height}; }

// Cuts by code point in the UTF-32 text and converts afterwards. Cutting the UTF-8 string with the
// same numbers would split letters such as "É".
std::string charsOf(const TextLayout& l, int first, int count) {
  return toUtf8(std::u32string_view(l.text).substr(size_t(first), size_t(count)));
}

// Rebuilds the words from their index ranges, so a wrong start or count shows up as wrong text in
// the comparison.
std::vector<std::string> wordsOf(const TextLayout& l) {
  std::vector<std::string> out;
  for (const WordInfo& w : l.words) out.push_back(charsOf(l, w.firstCharacterIndex, w.characterCount));
  return out;
}

// The strings keep what ends each line: trailing spaces and the line feed belong to the line
// before the break, as in "un ".
std::vector<std::string> linesOf(const TextLayout& l) {
  std::vector<std::string> out;
  for (const LineInfo& line : l.lines)
    out.push_back(charsOf(l, line.firstCharacterIndex, line.characterCount));
  return out;
}

// Advance of every character of `text` as HarfBuzz shapes it with the font file, ligatures off, in units.
std::vector<float> harfBuzzAdvances(const char* path, const std::u32string& text, float size) {
  // HarfBuzz objects are reference counted. The face keeps its own reference to the blob and the
  // font one to the face, so the four destroy calls at the end only give back the references
  // created here.
  hb_blob_t* blob = hb_blob_create_from_file(path);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  unsigned upem = hb_face_get_upem(face);
  // With the scale set to the units per em, advances come back in font units. The later factor
  // size / upem turns them into layout units: 600 of 1000 units at size 50 give 30.
  hb_font_set_scale(font, int(upem), int(upem));
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()), int(text.size()), 0, -1);
  // Gives each character a cluster of its own. The default level merges a base letter with its
  // combining marks, and the advances could then no longer be told apart by character.
  hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
  hb_buffer_guess_segment_properties(buffer);
  hb_feature_t features[2];
  // Standard and contextual ligatures would fold several characters into one glyph, as in the
  // "ffi" of "difficile", and leave the others without an advance.
  hb_feature_from_string("-liga", -1, &features[0]);
  hb_feature_from_string("-clig", -1, &features[1]);
  hb_shape(font, buffer, features, 2);
  unsigned count = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
  // Starts at zero and adds up, because several glyphs may carry the same cluster. The cluster
  // value is the index of the character in the text.
  std::vector<float> advances(text.size(), 0);
  for (unsigned g = 0; g < count; ++g)
    advances[info[g].cluster] += float(pos[g].x_advance) * size / float(upem);
  // The info and position arrays belong to the buffer, so the advances have to be summed before it
  // is destroyed.
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return advances;
}

// Shapes each text twice, once through the engine and once directly with HarfBuzz on the same font
// file, and compares character by character.
TEST(TextLayout, AdvancesMatchHarfBuzzShapingWithKerning) {
  struct Font {
    const char* name;
    const char* path;
  };
  const Font fonts[] = {{"Bariol_Regular SDF", testing_fonts::kRegularPath},
                        {"Bariol_Bold SDF", testing_fonts::kBoldPath},
                        {"Rounded", testing_fonts::kRoundedPath}};
  const std::u32string texts[] = {U"AU CENTRE DU CADRE", U"AVATAR TOUT VA", U"L’AUTRE HÉROS",
                                  U"Voilà, c’est l’été ! «Tiens»", U"difficile"};
  bool kerned = false;
  for (const Font& f : fonts) {
    for (const std::u32string& text : texts) {
      // The rectangle has width 0, yet the origin check below runs on across the spaces: the text
      // has to stay on one line here, or the first wrapped character would fail it.
      auto layout = engine().layout(toUtf8(text), style(50, f.name), rect(0));
      std::vector<float> expected = harfBuzzAdvances(f.path, text, 50);
      // Stops the test on a different count, since the loop indexes both arrays by the same
      // position.
      ASSERT_EQ(layout->characters.size(), text.size());
      float nominal = 0, shaped = 0;
      for (size_t i = 0; i < text.size(); ++i) {
        SCOPED_TRACE(f.name + (": " + toUtf8(text)) + " at " + std::to_string(i));
        EXPECT_NEAR(layout->characters[i].advance, expected[i], 1e-3);
        // Ligatures are off: every character keeps an advance of its own.
        EXPECT_GT(layout->characters[i].advance, 0);
        if (i + 1 < text.size()) {
          // The tolerance is ten times that of the advance, because an origin carries the rounding
          // of the advances summed before it.
          EXPECT_NEAR(layout->characters[i + 1].origin, layout->characters[i].origin + expected[i], 1e-2);
        }
        shaped += expected[i];
      }
      // The sum of the advances without kerning. More than half a unit between it and the shaped
      // width at size 50 is too much for rounding, so it counts as kerning.
      nominal = engine().advanceOf(toUtf8(text), f.name, 50);
      if (std::abs(nominal - shaped) > 0.5f) kerned = true;
    }
  }
  // At least one pair (AV, TA, ...) is kerned, so the comparison does look at shaping, not nominal advances.
  EXPECT_TRUE(kerned);
}

TEST(TextLayout, TaggedFrenchTextKeepsTheParsedIndices) {
  auto l =
      engine().layout("PLACE LE PREMIER PERSONNAGE\n<font=\"Bariol_Regular SDF\">AU CENTRE DU CADRE</font>",
                      style(), rect(2000));
  ASSERT_EQ(l->characters.size(), 46u);
  EXPECT_EQ(l->characters[27].character, U'\n');
  EXPECT_EQ(l->characters[27].lineNumber, 0);
  const CharacterInfo& au = l->characters[28];
  EXPECT_EQ(au.character, U'A');
  EXPECT_EQ(au.index, 28);
  EXPECT_EQ(au.lineNumber, 1);
  EXPECT_FLOAT_EQ(au.origin, 0);
  EXPECT_LT(au.baseline, l->characters[0].baseline);
  EXPECT_EQ(wordsOf(*l), (std::vector<std::string>{"PLACE", "LE", "PREMIER", "PERSONNAGE", "AU", "CENTRE",
                                                   "DU", "CADRE"}));
  EXPECT_EQ(l->words[4].firstCharacterIndex, 28);
  // The tagged part is drawn from the regular font's atlas, the rest from the default (bold) one.
  int atlasOfP = -1, atlasOfA = -1;
  // Spaces and line feeds have no quad, so a quad's position in the list is not a character index.
  // The link back is characterIndex, while atlas is an index into this layout's own atlas list.
  for (const GlyphQuad& q : l->quads) {
    if (q.characterIndex == 0) atlasOfP = q.atlas;
    if (q.characterIndex == 28) atlasOfA = q.atlas;
  }
  ASSERT_GE(atlasOfP, 0);
  ASSERT_GE(atlasOfA, 0);
  EXPECT_EQ(l->atlases[size_t(atlasOfP)], engine().atlas("Bariol_Bold SDF"));
  EXPECT_EQ(l->atlases[size_t(atlasOfA)], engine().atlas("Bariol_Regular SDF"));

  // "’" and "É" take several bytes in UTF-8 but one index each: "AJOUTE " fills 0 to 6, "L" is 7,
  // "’" is 8 and "É" is 16.
  auto h = engine().layout("AJOUTE L’AUTRE HÉROS\n<font=\"Bariol_Regular SDF\">DE TON HISTOIRE</font>",
                           style(), rect(2000));
  ASSERT_EQ(h->characters.size(), 36u);
  EXPECT_EQ(h->characters[8].character, U'’');
  EXPECT_EQ(h->characters[16].character, U'É');
  EXPECT_EQ(wordsOf(*h)[1], "L’AUTRE");
  EXPECT_EQ(h->words[1].firstCharacterIndex, 7);
}

// One input and the words expected from it, in text order; an empty list means that the text holds
// no word.
struct WordCase {
  const char* text;
  std::vector<std::string> words;
};

TEST(TextLayout, SpacesTheFontLacksAreShapedAsItsNoBreakSpace) {
  // Has to exist before the layout call, so that a message about a missing glyph would be in it
  // when the last check looks.
  log::Capture capture;
  // U+202F, the narrow no-break space before French "!", is not in the fonts.
  auto l = engine().layout("Oui\u202F! Non\u00A0?", style(), rect(2000));
  ASSERT_EQ(l->characters.size(), 11u);
  EXPECT_EQ(l->characters[3].character, U'\u202F');
  // Character 3 is U+202F and character 9 is U+00A0. Equal advances show that the missing space
  // borrows the other's width instead of collapsing to zero.
  EXPECT_FLOAT_EQ(l->characters[3].advance, l->characters[9].advance);
  EXPECT_GT(l->characters[3].advance, 0);
  // Eleven characters less three spaces of different kinds leave the eight that are drawn: "Oui",
  // "!", "Non" and "?".
  EXPECT_EQ(l->quads.size(), 8u);
  EXPECT_FALSE(capture.contains("no glyph"));
}

TEST(TextLayout, AFontsWideNoBreakSpaceIsShapedAsItsSpaceAndStillGlues) {
  // OpenDyslexic's no-break space is twice as wide as its space: French punctuation would stand apart.
  TextEngine dyslexic;
  ASSERT_TRUE(
      dyslexic.addFontFile("OpenDyslexic", "/usr/share/fonts/opentype/opendyslexic/OpenDyslexic-Regular.otf"))
      << "install the fonts of scripts/deps/text.txt";
  // Indices: 2 is the no-break space, 4 the plain space and 6 the narrow no-break space. All three
  // must end up as wide as the plain one.
  auto l = dyslexic.layout("là\u00a0! «\u202fOui", style(100, "OpenDyslexic"), rect(5000));
  ASSERT_EQ(l->characters.size(), 10u);
  EXPECT_EQ(l->characters[2].character, U'\u00a0');
  EXPECT_GT(l->characters[4].advance, 0);
  EXPECT_FLOAT_EQ(l->characters[2].advance, l->characters[4].advance);
  EXPECT_FLOAT_EQ(l->characters[6].advance, l->characters[4].advance);
  // A box that holds "là !" but not "là ! «": the break comes at the plain space only.
  float width = l->characters[4].origin + 1;
  auto narrow = dyslexic.layout("là\u00a0! «\u202fOui", style(100, "OpenDyslexic"), rect(width));
  ASSERT_GE(linesOf(*narrow).size(), 2u);
  EXPECT_EQ(linesOf(*narrow)[0], "là\u00a0! ");
}

TEST(TextLayout, WordsAreLettersAndDigitsWithInnerApostrophesAndHyphens) {
  // An apostrophe or hyphen joins only with a letter on both sides. "aujourd'hui" stays whole,
  // "l'1" and "2-a" fall apart at the digit, in "x--y" neither hyphen has two letters beside it,
  // and the mark that ends "éléphant’" is dropped.
  const WordCase cases[] = {
      {"L’AUTRE HÉROS !", {"L’AUTRE", "HÉROS"}},
      {"aujourd'hui, c’est-à-dire 12 ans.", {"aujourd'hui", "c’est-à-dire", "12", "ans"}},
      {"- bonjour -", {"bonjour"}},
      {"l'1 2-a a-2 x--y", {"l", "1", "2", "a", "a", "2", "x", "y"}},
      {"éléphant’ ’", {"éléphant"}},
      {"«Où ?»\n...fin", {"Où", "fin"}},
      {"", {}},
      {" , ; ", {}},
  };
  for (const WordCase& c : cases) {
    auto l = engine().layout(c.text, style(), rect(2000));
    EXPECT_EQ(wordsOf(*l), c.words) << c.text;
  }
}

// Checks both sides of the wrap: no line is too wide, and no line was broken earlier than needed.
TEST(TextLayout, WrapsAtSpacesAndKeepsTrailingSpacesOnTheLine) {
  const float width = 260;
  auto l = engine().layout("un deux trois quatre cinq six sept huit", style(), rect(width));
  ASSERT_GT(l->lines.size(), 2u);
  std::string joined;
  for (size_t k = 0; k < l->lines.size(); ++k) {
    const LineInfo& line = l->lines[k];
    std::string text = charsOf(*l, line.firstCharacterIndex, line.characterCount);
    joined += text;
    EXPECT_LE(line.width, width) << text;
    EXPECT_NE(text.front(), ' ') << text;
    if (k + 1 < l->lines.size()) {
      EXPECT_EQ(text.back(), ' ') << text;
      // The next word would not have fitted.
      const LineInfo& next = l->lines[k + 1];
      // A line after a break has to start exactly at a word. If a space had moved down to it, no
      // word would match, and the assertion stops before the end iterator is dereferenced.
      auto nextWord = std::find_if(l->words.begin(), l->words.end(), [&](const WordInfo& w) {
        return w.firstCharacterIndex == next.firstCharacterIndex;
      });
      ASSERT_NE(nextWord, l->words.end());
      float wordWidth = 0;
      for (int i = 0; i < nextWord->characterCount; ++i) {
        wordWidth += l->characters[size_t(nextWord->firstCharacterIndex + i)].advance;
      }
      // Adds up the whole line with its trailing space, because the next word would have been set
      // after that space. This sum plus the word has to exceed the width, else the break came too
      // early.
      float spaceAfter = 0;
      for (int i = line.firstCharacterIndex; i < line.firstCharacterIndex + line.characterCount; ++i) {
        spaceAfter += l->characters[size_t(i)].advance;
      }
      EXPECT_GT(spaceAfter + wordWidth, width) << text;
    }
    for (int i = line.firstCharacterIndex; i < line.firstCharacterIndex + line.characterCount; ++i) {
      EXPECT_EQ(l->characters[size_t(i)].lineNumber, int(k));
    }
  }
  // The lines joined give the text again, so no character is lost or doubled at a break.
  EXPECT_EQ(joined, "un deux trois quatre cinq six sept huit");
}

TEST(TextLayout, FrenchHyphenatedFormsBreakOnlyWhereNoPieceIsStranded) {
  // Every width from the hyphenated word's own to the whole text's: the lines the text takes at some width.
  struct Case {
    // The word is laid out behind "Oui "; splits lists the ways its hyphens may divide it. An
    // empty list means the word moves to the next line as a whole at each width tried.
    const char* word;
    std::vector<std::vector<std::string>> splits;
  };
  const Case cases[] = {
      {"va-t-il", {}},
      {"demande-t-elle", {}},
      {"VA-T-IL", {}},
      {"c’est-à-dire", {}},
      {"vas-y", {}},
      {"dis-moi", {}},
      {"celui-là", {}},
      {"va\u2011bien", {}},
      {"grand-mère", {{"Oui grand-", "mère"}}},
      {"donne-le-moi", {}},
      {"arc-en-ciel", {{"Oui arc-en-", "ciel"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    TextStyle whole = style();
    whole.wordWrap = false;
    std::string text = std::string("Oui ") + c.word;
    float wordWidth = engine().layout(c.word, whole, rect(5000))->lines[0].width;
    float textWidth = engine().layout(text, whole, rect(5000))->lines[0].width;
    std::vector<std::vector<std::string>> splits;
    // From just above the word's own width, so it never has to be cut for lack of room, to just
    // below the full width, where something has to move down. Within that range a split can only
    // come from a hyphen rule.
    for (float w = wordWidth + 1; w < textWidth; w += 2) {
      std::vector<std::string> lines = linesOf(*engine().layout(text, style(), rect(w)));
      // A first line of "Oui " alone is the plain break at the space and does not count. Other
      // results are kept once, in the order in which growing widths bring them up.
      if (lines.size() > 1 && lines[0] != "Oui " &&
          std::find(splits.begin(), splits.end(), lines) == splits.end())
        splits.push_back(lines);
    }
    EXPECT_EQ(splits, c.splits);
  }
  // The no-break hyphen is one word with its neighbours and shows the font's hyphen when the font lacks it.
  auto nb = engine().layout("va\u2011t\u2011il", style(), rect(5000));
  auto plain = engine().layout("va-t-il", style(), rect(5000));
  EXPECT_EQ(wordsOf(*nb), (std::vector<std::string>{"va\u2011t\u2011il"}));
  EXPECT_FLOAT_EQ(nb->lines[0].width, plain->lines[0].width);
}

TEST(TextLayout, BreaksAWordWiderThanTheRectangleAndHonoursLineFeeds) {
  // At least three lines means at least two pieces of the long word plus "x". Each piece needs a
  // character of its own, since an empty line would make no progress through the word.
  auto l = engine().layout("anticonstitutionnellement\nx", style(), rect(150));
  ASSERT_GE(l->lines.size(), 3u);
  for (const LineInfo& line : l->lines) {
    EXPECT_GT(line.characterCount, 0);
    EXPECT_LE(line.width, 150);
  }
  EXPECT_EQ(linesOf(*l).back(), "x");
  // With wrapping off only the line feed breaks. The first line runs past the width of 100, and
  // the line feed remains its last character.
  auto unwrapped = [] {
    TextStyle s = style();
    s.wordWrap = false;
    return engine().layout("un deux trois quatre cinq\nsix", s, rect(100));
  }();
  EXPECT_EQ(linesOf(*unwrapped), (std::vector<std::string>{"un deux trois quatre cinq\n", "six"}));
}

TEST(TextLayout, AlignsLinesHorizontally) {
  const TextRect r{-300, -500, 600, 500};
  for (auto alignment :
       {HorizontalAlignment::Left, HorizontalAlignment::Center, HorizontalAlignment::Right}) {
    TextStyle s = style();
    s.alignment = alignment;
    auto l = engine().layout("un\ntrois quatre", s, r);
    ASSERT_EQ(l->lines.size(), 2u);
    for (const LineInfo& line : l->lines) {
      float expected = alignment == HorizontalAlignment::Left     ? r.x
                       : alignment == HorizontalAlignment::Center ? r.x + (r.width - line.width) / 2
                                                                  : r.right() - line.width;
      EXPECT_FLOAT_EQ(line.left, expected);
      // The pen of the first character has to move with the line; line.left alone would not show
      // that the characters were shifted too.
      EXPECT_FLOAT_EQ(l->characters[size_t(line.firstCharacterIndex)].origin, expected);
    }
  }
}

TEST(TextLayout, LinesAreSpacedByTheFontsLineHeightPlusLineSpacing) {
  TextStyle s = style(40);
  auto l = engine().layout("a\nb", s, rect(500));
  s.lineSpacing = 15;
  auto spaced = engine().layout("a\nb", s, rect(500));
  // Earlier baseline minus later one, which is positive because y grows upwards. Line spacing is
  // added once per gap, in layout units: 15 gives gap + 15.
  float gap = l->lines[0].baseline - l->lines[1].baseline;
  EXPECT_GT(gap, 40);
  EXPECT_FLOAT_EQ(spaced->lines[0].baseline - spaced->lines[1].baseline, gap + 15);
  // The first line's ascender touches the rectangle's top.
  EXPECT_FLOAT_EQ(l->lines[0].ascender, 0);
}

TEST(TextLayout, PadRoomWidensItsCharactersWithoutMovingTheirIndicesOrGlyphs) {
  auto plain = engine().layout("a b c", style(40), rect(1000));
  // The values run top, right, bottom, left. At size 40 the right 1em becomes 40 units of
  // roomAfter and the left 0.5em becomes 20 of roomBefore.
  auto padded = engine().layout("a <pad=0 1em 0 0.5em>b</pad> c", style(40), rect(1000));
  ASSERT_EQ(padded->text, plain->text);
  const CharacterInfo& b = padded->characters[2];
  EXPECT_FLOAT_EQ(b.roomBefore, 20);
  EXPECT_FLOAT_EQ(b.roomAfter, 40);
  // Room before shifts the character itself by 20, and its advance stays the plain one. What
  // follows, here "c" at index 4, moves by both rooms, 20 + 40 = 60.
  EXPECT_FLOAT_EQ(b.origin, plain->characters[2].origin + 20);
  EXPECT_FLOAT_EQ(b.advance, plain->characters[2].advance);
  // The ink moves with the pen, and the glyph quad with it.
  EXPECT_FLOAT_EQ(b.topLeft.x, plain->characters[2].topLeft.x + 20);
  // Quad 1 is "b", since the space at index 1 has none.
  EXPECT_FLOAT_EQ(padded->quads[1].topLeft.x, plain->quads[1].topLeft.x + 20);
  EXPECT_FLOAT_EQ(padded->characters[4].origin, plain->characters[4].origin + 60);
  EXPECT_FLOAT_EQ(padded->lines[0].width, plain->lines[0].width + 60);
  EXPECT_FLOAT_EQ(padded->bounds.width(), plain->bounds.width() + 60);
}

TEST(TextLayout, PadRoomWrapsWithItsCharactersAndStaysInsideTheRectangle) {
  auto probe = engine().layout("un deux", style(40), rect(1000));
  // The natural width of "un deux". The rectangle is 30 wider, which is enough for the words but
  // less than the 40 units that 1em of room takes.
  const float width = probe->lines[0].width;
  // Without its room "deux" fits on the first line; with it the word goes to the next, its room first.
  auto l = engine().layout("un <pad=0 0 0 1em>deux</pad>", style(40), rect(width + 30));
  ASSERT_EQ(linesOf(*l), (std::vector<std::string>{"un ", "deux"}));
  // Character 3 is the "d". Its origin of 40 shows that the room is kept at the start of a line,
  // unlike a space, which stays behind on the line before.
  EXPECT_FLOAT_EQ(l->characters[3].origin, 40);
  // Room after a word keeps the punctuation behind a no-break space at the same distance.
  auto glued = engine().layout("un <pad=0 1em 0 0>deux</pad>\u00a0!", style(40), rect(width + 30));
  EXPECT_EQ(linesOf(*glued).back(), "deux\u00a0!");
  for (const LineInfo& line : glued->lines) EXPECT_LE(line.left + line.width, width + 30 + 1e-3f);
}

TEST(TextLayout, PadRoomAboveAndBelowSpacesItsLineFromTheOthers) {
  TextStyle s = style(40);
  auto plain = engine().layout("a\nb\nc", s, rect(500));
  // Top 10 and bottom 25: the first widens the gap above the line, the second the gap below it,
  // and the total height grows by 35.
  auto padded = engine().layout("a\n<pad=10 0 25 0>b</pad>\nc", s, rect(500));
  float gap = plain->lines[0].baseline - plain->lines[1].baseline;
  EXPECT_FLOAT_EQ(padded->lines[0].baseline - padded->lines[1].baseline, gap + 10);
  EXPECT_FLOAT_EQ(padded->lines[1].baseline - padded->lines[2].baseline, gap + 25);
  EXPECT_FLOAT_EQ(padded->lines[1].roomAbove, 10);
  EXPECT_FLOAT_EQ(padded->lines[1].roomBelow, 25);
  EXPECT_FLOAT_EQ(padded->preferredHeight, plain->preferredHeight + 35);
  EXPECT_FLOAT_EQ(padded->bounds.height(), plain->bounds.height() + 35);
  // On the first line the room above stays inside the rectangle's top, on the last one it counts in the
  // height.
  auto first = engine().layout("<pad=12 0>a</pad>\nb", s, rect(500));
  EXPECT_FLOAT_EQ(first->lines[0].ascender, -12);
  EXPECT_FLOAT_EQ(first->bounds.yMax, 0);
  auto two = engine().layout("a\nb", s, rect(500));
  auto last = engine().layout("a\n<pad=0 0 8 0>b</pad>", s, rect(500));
  EXPECT_FLOAT_EQ(last->preferredHeight, two->preferredHeight + 8);
}

// Five lines, each `gap` below the other, in a rectangle two lines high.
struct PagedText : testing::Test {
  // Measures the font instead of fixing numbers. Two lines need one gap plus the box of one line,
  // so height holds exactly two of the five.
  void SetUp() override {
    auto probe = engine().layout("a\nb", style(), rect(500));
    gap = probe->lines[0].baseline - probe->lines[1].baseline;
    lineBox = probe->lines[0].ascender - probe->lines[0].descender;
    height = gap + lineBox;
  }
  // The page counts from 1 here, while pageNumber in the result counts from 0.
  std::shared_ptr<const TextLayout> layout(OverflowMode mode, int page = 1) {
    TextStyle s = style();
    s.overflow = mode;
    s.page = page;
    return engine().layout("un\ndeux\ntrois\nquatre\ncinq", s, rect(500, height));
  }
  // Filled in SetUp, which GoogleTest runs before each test body. gap is the distance of two
  // baselines and lineBox the height from ascender to descender.
  float gap = 0, lineBox = 0, height = 0;
};

TEST_F(PagedText, PageModeShowsOnlyTheDisplayedPageFromTheTop) {
  auto first = layout(OverflowMode::Page, 1);
  auto second = layout(OverflowMode::Page, 2);
  EXPECT_EQ(second->pageCount, 3);
  std::vector<int> pages;
  for (const LineInfo& line : second->lines) pages.push_back(line.pageNumber);
  // Two lines to a page split five into 2, 2 and 1. Asking for page 2 shows the lines with
  // pageNumber 1.
  EXPECT_EQ(pages, (std::vector<int>{0, 0, 1, 1, 2}));
  for (const CharacterInfo& c : second->characters) {
    EXPECT_EQ(c.visible, c.pageNumber == 1) << c.index;
    EXPECT_EQ(c.pageNumber, second->lines[size_t(c.lineNumber)].pageNumber);
  }
  // Page 2 starts at the top like page 1 did.
  EXPECT_FLOAT_EQ(second->lines[2].baseline, first->lines[0].baseline);
  EXPECT_FLOAT_EQ(second->bounds.yMax, 0);
  // The bounds cover the displayed page only, two lines here. The preferred height below still
  // counts all five: four gaps and one line box.
  EXPECT_NEAR(second->bounds.height(), height, 1e-3);
  for (const GlyphQuad& q : second->quads)
    EXPECT_EQ(second->characters[size_t(q.characterIndex)].pageNumber, 1);
  EXPECT_NEAR(second->preferredHeight, 4 * gap + lineBox, 1e-3);
}

TEST_F(PagedText, TruncateHidesEveryLineFromTheFirstThatDoesNotFit) {
  auto l = layout(OverflowMode::Truncate);
  std::vector<bool> visible;
  for (const LineInfo& line : l->lines) visible.push_back(line.visible);
  EXPECT_EQ(visible, (std::vector<bool>{true, true, false, false, false}));
  auto all = layout(OverflowMode::Overflow);
  for (const CharacterInfo& c : all->characters) EXPECT_TRUE(c.visible);
  EXPECT_EQ(all->pageCount, 1);
  EXPECT_FLOAT_EQ(all->preferredHeight, l->preferredHeight);
}

TEST(TextLayout, VisibleLimitsHideCharactersAndLines) {
  TextStyle s = style();
  // Characters 0 to 2 stay visible. The bounds then end where character 3 would start, which is
  // the pen position after "c".
  s.maxVisibleCharacters = 3;
  auto l = engine().layout("abc def\nghi", s, rect(1000));
  EXPECT_EQ(l->visibleCharacterCount, 3);
  for (const CharacterInfo& c : l->characters) EXPECT_EQ(c.visible, c.index < 3);
  EXPECT_EQ(l->quads.size(), 3u);
  EXPECT_FLOAT_EQ(l->bounds.xMax, l->characters[3].origin);

  s = style();
  s.maxVisibleLines = 1;
  auto lines = engine().layout("abc def\nghi", s, rect(1000));
  for (const CharacterInfo& c : lines->characters) EXPECT_EQ(c.visible, c.lineNumber == 0) << c.index;
  EXPECT_FALSE(lines->lines[1].visible);
  // Layout information stays complete for hidden characters.
  EXPECT_EQ(lines->characters[8].character, U'g');
  EXPECT_LT(lines->characters[8].baseline, lines->characters[0].baseline);
}

TEST(TextLayout, LinkHitTestFindsTheLinkUnderAPoint) {
  auto l = engine().layout(
      "Va voir <link=\"shop\">la boutique</link> et <link=\"pdf\">le document des personnages</link> !",
      style(), rect(700));
  ASSERT_EQ(l->links.size(), 2u);
  EXPECT_EQ(l->links[0].text, "la boutique");
  EXPECT_EQ(l->links[1].id, "pdf");
  ASSERT_GT(l->lines.size(), 1u);
  // The middle of the character's cell, from pen to pen and from descender to ascender. It works
  // for spaces too, which have no ink to aim at.
  auto centre = [&](int index) {
    const CharacterInfo& c = l->characters[size_t(index)];
    return Vec2{c.origin + c.advance / 2, (c.ascender + c.descender) / 2};
  };
  // Every character of each link, the spaces inside it and the part wrapped onto a later line included.
  for (int k = 0; k < 2; ++k) {
    for (int i = l->links[size_t(k)].firstCharacterIndex;
         i < l->links[size_t(k)].firstCharacterIndex + l->links[size_t(k)].length; ++i) {
      EXPECT_EQ(l->linkAt(centre(i)), k) << i;
    }
  }
  // Guards the loop above: if the second link did not really wrap, the part on a later line would
  // go untested.
  EXPECT_NE(l->characters[size_t(l->links[1].firstCharacterIndex)].lineNumber,
            l->characters[size_t(l->links[1].firstCharacterIndex + l->links[1].length - 1)].lineNumber);
  EXPECT_EQ(l->linkAt(centre(0)), -1);
  // One past the character after the first link, which is the "e" of "et" at index 20 and lies
  // between the two links.
  EXPECT_EQ(l->linkAt(centre(l->links[0].firstCharacterIndex + l->links[0].length + 1)), -1);
  EXPECT_EQ(l->linkAt({centre(9).x, 500}), -1);
  EXPECT_EQ(l->linkAt({-10, centre(9).y}), -1);

  // A hidden link cannot be hit.
  TextStyle s = style();
  // The limit equals the first index of the second link, so that link is hidden completely and the
  // first stays whole. The points still come from the uncut layout, as hiding does not move
  // characters.
  s.maxVisibleCharacters = l->links[1].firstCharacterIndex;
  auto cut = engine().layout(
      "Va voir <link=\"shop\">la boutique</link> et <link=\"pdf\">le document des personnages</link> !", s,
      rect(700));
  EXPECT_EQ(cut->linkAt(centre(l->links[1].firstCharacterIndex + 2)), -1);
  EXPECT_EQ(cut->linkAt(centre(l->links[0].firstCharacterIndex)), 0);
}

TEST(TextLayout, BoundsAndPreferredHeightCountTrailingEmptyLines) {
  // A story followed by eleven line feeds and an end marker, as the reading page shows it.
  const std::string story = "Il était une fois un petit dragon.\n\n\n\n\n\n\n\n\n\n\n .fin";
  auto l = engine().layout(story, style(), rect(600, 10));
  ASSERT_EQ(l->lines.size(), 13u);
  float gap = l->lines[0].baseline - l->lines[1].baseline;
  float asc = l->lines[0].ascender - l->lines[0].baseline;
  float desc = l->lines[0].baseline - l->lines[0].descender;
  // Thirteen lines have twelve gaps between them, plus the part above the first baseline and the
  // part below the last one. The rectangle is only 10 high, so the height has to come from the
  // text.
  EXPECT_NEAR(l->preferredHeight, asc + 12 * gap + desc, 1e-3);
  EXPECT_NEAR(l->bounds.height(), l->preferredHeight, 1e-3);
  EXPECT_FLOAT_EQ(l->bounds.yMax, 0);
  const CharacterInfo& i = l->characters[l->characters.size() - 2];
  EXPECT_EQ(i.character, U'i');
  EXPECT_EQ(i.lineNumber, 12);
  EXPECT_EQ(l->words.back().characterCount, 3);
  EXPECT_EQ(charsOf(*l, l->words.back().firstCharacterIndex, 3), "fin");
}

TEST(TextLayout, QuadsSampleTheGlyphsDistanceFieldsAndFollowStyle) {
  // One "I" for each case: 0 plain, 1 italic, 2 bold with a variant font, 3 bold without one, 4
  // plain in the same font as 3.
  auto l = engine().layout("I<i>I</i><b>I</b><font=Rounded><b>I</b>I</font>", style(60, "Bariol_Regular SDF"),
                           rect(1000));
  ASSERT_EQ(l->quads.size(), 5u);
  for (const GlyphQuad& q : l->quads) {
    const Texture& atlas = *l->atlases[size_t(q.atlas)];
    ASSERT_LE(q.texelMax.x, float(atlas.width()));
    ASSERT_LE(q.texelMax.y, float(atlas.height()));
    // The middle of the stem of an I is inside the outline, the quad's corner well outside it.
    int cx = int((q.texelMin.x + q.texelMax.x) / 2), cy = int((q.texelMin.y + q.texelMax.y) / 2);
    // Four bytes per pixel, and the fourth carries the distance value: high inside the outline,
    // falling towards the quad's edge.
    EXPECT_GT(atlas.pixels()[(size_t(cy) * atlas.width() + cx) * 4 + 3], 128);
    EXPECT_LT(atlas.pixels()[(size_t(q.texelMin.y) * atlas.width() + size_t(q.texelMin.x)) * 4 + 3], 40);
    // The quad holds the ink box and the field around it.
    const CharacterInfo& c = l->characters[size_t(q.characterIndex)];
    EXPECT_LT(q.bottomLeft.y, c.bottomLeft.y);
    EXPECT_GT(q.topLeft.y, c.topLeft.y);
    // Texels and units are related by 48 / size, so at size 60 a quad 30 units wide samples 24
    // texels. It is measured along the bottom edge, as italics shift the top edge sideways.
    EXPECT_NEAR(q.texelMax.x - q.texelMin.x, (q.bottomRight.x - q.bottomLeft.x) * float(48) / c.size, 1e-2);
  }
  const auto& q = l->quads;
  EXPECT_FLOAT_EQ(q[0].topLeft.x, q[0].bottomLeft.x);
  EXPECT_GT(q[1].topLeft.x, q[1].bottomLeft.x);
  // Bold uses the bold variant where there is one, else thickens the outline.
  EXPECT_EQ(l->atlases[size_t(q[2].atlas)], engine().atlas("Bariol_Bold SDF"));
  // The variant's glyphs are bold already, and thickening them as well would make them too heavy.
  EXPECT_EQ(q[2].dilate, 0);
  EXPECT_EQ(l->atlases[size_t(q[3].atlas)], engine().atlas("Rounded"));
  EXPECT_GT(q[3].dilate, 0);
  EXPECT_EQ(q[4].dilate, 0);
}

TEST(TextLayout, IsDeterministic) {
  const char* text =
      "Le <b>loup</b> et <color=#ff8800>l’agneau</color>, <size=60>une fable</size> de La Fontaine.";
  // Both layouts come from the same engine with the same input and are compared exactly, without a
  // tolerance.
  auto a = engine().layout(text, style(), rect(400));
  auto b = engine().layout(text, style(), rect(400));
  ASSERT_EQ(a->quads.size(), b->quads.size());
  for (size_t k = 0; k < a->quads.size(); ++k) {
    EXPECT_EQ(a->quads[k].bottomLeft, b->quads[k].bottomLeft);
    EXPECT_EQ(a->quads[k].topRight, b->quads[k].topRight);
    EXPECT_EQ(a->quads[k].texelMin, b->quads[k].texelMin);
  }
  for (size_t k = 0; k < a->characters.size(); ++k)
    EXPECT_EQ(a->characters[k].topLeft, b->characters[k].topLeft);
}

// Texts stitched from tag fragments, broken UTF-8 and line feeds: layout never fails and its tables agree.
TEST(TextLayout, ArbitraryTagSoupKeepsTheTablesConsistent) {
  // Includes closing tags without an opening one, an unknown font, size 0 and two incomplete UTF-8
  // sequences. Joined at random they also form new tags by accident, such as "<" followed by "mot"
  // and ">".
  const char* pieces[] = {"<b>",
                          "</b>",
                          "<i>",
                          "</i>",
                          "<size=90>",
                          "<size=0>",
                          "</size>",
                          "<color=#12345678>",
                          "</color>",
                          "<link=\"a\">",
                          "<link=>",
                          "</link>",
                          "<font=Rounded>",
                          "<font=\"nope\">",
                          "</font>",
                          "<br>",
                          "<",
                          ">",
                          "\n",
                          " ",
                          "  ",
                          "mot",
                          "l’été",
                          "-",
                          "\xE9",
                          "\xF0\x9F",
                          "\t",
                          "\r",
                          "é",
                          "œ",
                          "12",
                          "\xC2\xA0"};
  // A fixed seed gives the same 150 texts in each run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // Drops the low eight bits, which repeat after short periods in a generator that wraps at 32
    // bits and would make the remainders below follow a pattern.
    return seed >> 8;
  };
  log::Capture quiet;
  for (int round = 0; round < 150; ++round) {
    std::string text;
    int count = int(next() % 40);
    for (int k = 0; k < count; ++k) text += pieces[next() % (sizeof(pieces) / sizeof(pieces[0]))];
    TextStyle s = style(float(10 + next() % 60));
    s.overflow = OverflowMode(next() % 3);
    // Pages 1 to 3 are asked for whatever the text needs, so short texts get a page beyond their
    // last one. Width, height and the visible limit can be 0 as well.
    s.page = int(1 + next() % 3);
    s.maxVisibleCharacters = int(next() % 50);
    auto l = engine().layout(text, s, rect(float(next() % 400), float(next() % 300)));
    // Prints the stitched text with each failure of this round, since the round number alone would
    // not show the input.
    SCOPED_TRACE(text);
    ASSERT_EQ(l->characters.size(), l->text.size());
    int lineChars = 0;
    for (size_t k = 0; k < l->lines.size(); ++k) {
      // Lines cover the text without gaps or overlaps: each starts where the one before ended, and
      // together they hold every character.
      EXPECT_EQ(l->lines[k].firstCharacterIndex, lineChars);
      lineChars += l->lines[k].characterCount;
    }
    EXPECT_EQ(lineChars, int(l->characters.size()));
    for (const CharacterInfo& c : l->characters) {
      EXPECT_LT(size_t(c.lineNumber), l->lines.size());
      EXPECT_LT(c.pageNumber, l->pageCount);
      EXPECT_LT(c.linkIndex, int(l->links.size()));
      EXPECT_GE(c.ascender, c.descender);
    }
    int end = 0;
    for (const WordInfo& w : l->words) {
      // Words come in text order and do not overlap; the last one ends inside the text.
      EXPECT_GE(w.firstCharacterIndex, end);
      end = w.firstCharacterIndex + w.characterCount;
    }
    EXPECT_LE(end, int(l->characters.size()));
    // Hidden characters keep their table entry but get no quad, whether a limit, the page or
    // truncation hides them.
    for (const GlyphQuad& q : l->quads) EXPECT_TRUE(l->characters[size_t(q.characterIndex)].visible);
  }
}

TEST(TextBlock, LaysOutAgainOnlyWhenAnInputChanges) {
  TextBlock block(engine());
  block.setText("Bonjour");
  block.setRect(rect(500));
  // The address serves only for comparison: getting the same object again shows that nothing was
  // laid out in between.
  const TextLayout* first = block.layout().get();
  block.layout();
  EXPECT_EQ(block.layoutCount(), 1);
  // Setting equal values must not mark the block dirty, so callers can set all inputs each frame
  // without paying for a layout.
  block.setText("Bonjour");
  block.setRect(rect(500));
  block.setStyle(block.style());
  EXPECT_FALSE(block.dirty());
  EXPECT_EQ(block.layout().get(), first);

  TextStyle bigger = block.style();
  bigger.size = 80;
  // Three changes, one layout: the setters only mark the block, and the next layout() call does
  // the work. That brings the count from 1 to 2, not to 4.
  block.setStyle(bigger);
  block.setText("Bonsoir");
  block.setRect(rect(300));
  EXPECT_TRUE(block.dirty());
  EXPECT_EQ(block.layout()->characters[3].character, U's');
  block.layout();
  EXPECT_EQ(block.layoutCount(), 2);
  EXPECT_FLOAT_EQ(block.layout()->characters[0].size, 80);
}

}  // namespace
}  // namespace sw::text
