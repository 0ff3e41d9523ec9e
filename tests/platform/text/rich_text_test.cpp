/*
 * Checks how marked-up text is turned into plain characters plus tables describing them.
 * parseRichText strips the tags it understands and leaves others in the text; the result gives a
 * style for each character, a list of link ranges and, when a pad tag occurs, the room around each
 * character. Indexes count characters of the shown text, not bytes or tags. Table-driven suites
 * cover the shown text and the padding, and single tests cover nesting, links and bad UTF-8.
 */
#include "platform/text/rich_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace sw::text {
namespace {

// Tags without a size of their own inherit the 40 set here, and it is what 1em amounts to outside
// any size tag.
CharStyle base() {
  CharStyle s;
  s.size = 40;
  return s;
}

struct ParseCase {
  const char* input;
  const char* shown;
};

class ShownText : public testing::TestWithParam<ParseCase> {};

TEST_P(ShownText, TagsAreRemovedAndEverythingElseStays) {
  ParsedText p = parseRichText(GetParam().input, base());
  EXPECT_EQ(toUtf8(p.characters), GetParam().shown);
  EXPECT_EQ(p.styleOf.size(), p.characters.size());
}

// A tag is taken whole or not at all. In "<<b>x" the first "<" opens nothing and stays, while the
// "<b>" after it is still recognised, which leaves "<x". A closing tag with nothing to close, as
// in "</b>fin", is kept as text.
INSTANTIATE_TEST_SUITE_P(
    RichText, ShownText,
    testing::Values(
        ParseCase{"PLACE LE PREMIER PERSONNAGE\n<font=\"Bariol_Regular SDF\">AU CENTRE DU CADRE</font>",
                  "PLACE LE PREMIER PERSONNAGE\nAU CENTRE DU CADRE"},
        ParseCase{"AJOUTE L’AUTRE HÉROS\n<font=\"Bariol_Regular SDF\">DE TON HISTOIRE</font>",
                  "AJOUTE L’AUTRE HÉROS\nDE TON HISTOIRE"},
        ParseCase{"<b>gras</b> <i>penché</i> <size=20>petit</size> <color=#ff0000>rouge</color>",
                  "gras penché petit rouge"},
        ParseCase{"un<br>deux<BR>trois", "un\ndeux\ntrois"},
        ParseCase{"<size=50%>a</size><size=12px>b</size><color=#11223344>c</color>", "abc"},
        // Unknown, malformed or unmatched tags are shown as they are.
        ParseCase{"<blink>x</blink>", "<blink>x</blink>"},
        ParseCase{"<size=grand>x</size>", "<size=grand>x</size>"},
        ParseCase{"<color=#12345>x", "<color=#12345>x"}, ParseCase{"</b>fin", "</b>fin"},
        ParseCase{"a < b > c", "a < b > c"}, ParseCase{"<b", "<b"}, ParseCase{"<<b>x", "<x"},
        ParseCase{"<>", "<>"}, ParseCase{"<font=>x</font>", "<font=>x</font>"},
        ParseCase{"<pad=1em>x</pad>y", "xy"}, ParseCase{"<pad=1 2 3>x", "<pad=1 2 3>x"},
        ParseCase{"<pad=-1em>x", "<pad=-1em>x"}, ParseCase{"<pad=grand>x", "<pad=grand>x"},
        ParseCase{"<pad>x</pad>", "<pad>x</pad>"}));

TEST(RichText, StylesFollowNestedTags) {
  ParsedText p = parseRichText(
      "a<font=\"F\"><b>b<size=10>c</size></b>d</font><color=#00ff0080>e</color><i>f</i>", base());
  // The letters give the indexes used below: a is 0, b is 1, and so on to f at 5. Each closing tag
  // must bring back the style from before its opening tag, so d loses the bold but keeps the font,
  // and e is back to the base font.
  ASSERT_EQ(p.characters, U"abcdef");
  EXPECT_EQ(p.style(0), base());
  EXPECT_EQ(p.style(1).font, "F");
  EXPECT_TRUE(p.style(1).bold);
  EXPECT_EQ(p.style(1).size, 40);
  EXPECT_EQ(p.style(2).size, 10);
  EXPECT_TRUE(p.style(2).bold);
  EXPECT_FALSE(p.style(3).bold);
  EXPECT_EQ(p.style(3).font, "F");
  EXPECT_EQ(p.style(4).font, "");
  EXPECT_FLOAT_EQ(p.style(4).color.g, 1.0f);
  // The last two hex digits are the alpha: 80 is 128, so 128/255, about 0.502.
  EXPECT_NEAR(p.style(4).color.a, 128.0f / 255.0f, 1e-6);
  EXPECT_EQ(p.style(4).color.r, 0.0f);
  EXPECT_TRUE(p.style(5).italic);
}

TEST(RichText, LinksKeepTheirIdsAndCharacterRanges) {
  ParsedText p =
      parseRichText("Va sur <link=\"shop\">la boutique</link> ou <link=pdf>le <b>PDF</b></link>", base());
  ASSERT_EQ(p.links.size(), 2u);
  EXPECT_EQ(p.links[0].id, "shop");
  // "Va sur " has 7 characters, so the first link covers 7 to 17. The four characters of " ou "
  // follow, and the second link covers 22 to 27. The bold tag inside it neither splits it nor
  // counts towards its length.
  EXPECT_EQ(p.links[0].firstCharacterIndex, 7);
  EXPECT_EQ(p.links[0].length, 11);
  EXPECT_EQ(p.links[1].id, "pdf");
  EXPECT_EQ(p.links[1].firstCharacterIndex, 22);
  EXPECT_EQ(p.links[1].length, 6);
  EXPECT_EQ(p.style(6).link, -1);
  EXPECT_EQ(p.style(7).link, 0);
  EXPECT_EQ(p.style(19).link, -1);
  EXPECT_EQ(p.style(27).link, 1);
}

TEST(RichText, UnclosedLinkRunsToTheEnd) {
  ParsedText p = parseRichText("a<link=x>bcd", base());
  ASSERT_EQ(p.links.size(), 1u);
  EXPECT_EQ(p.links[0].firstCharacterIndex, 1);
  EXPECT_EQ(p.links[0].length, 3);
}

struct PadCase {
  const char* input;
  // Room of each character, in units (the base size is 40).
  std::vector<CharRoom> room;
};

class PadRoom : public testing::TestWithParam<PadCase> {};

TEST_P(PadRoom, GoesBeforeTheFirstAfterTheLastAndAboveAndBelowEveryCharacter) {
  ParsedText p = parseRichText(GetParam().input, base());
  // The sizes must agree before the loop indexes both tables. Without a pad tag both are empty and
  // the loop does not run.
  ASSERT_EQ(p.room.size(), GetParam().room.size());
  for (size_t i = 0; i < p.room.size(); ++i) {
    EXPECT_FLOAT_EQ(p.room[i].before, GetParam().room[i].before) << "character " << i;
    EXPECT_FLOAT_EQ(p.room[i].after, GetParam().room[i].after) << "character " << i;
    EXPECT_FLOAT_EQ(p.room[i].above, GetParam().room[i].above) << "character " << i;
    EXPECT_FLOAT_EQ(p.room[i].below, GetParam().room[i].below) << "character " << i;
  }
}

// Each room is written as before, after, above, below. For "1em 2em 3 0.5em" at size 40 that gives
// 40 above, 80 after, 3 below and 20 before; the side room goes to the first and last character
// only. In the nested case the sides add up, 5 + 4 = 9 before and 5 + 2 = 7 after, while above and
// below keep the larger value, 5.
INSTANTIATE_TEST_SUITE_P(
    RichText, PadRoom,
    testing::Values(
        // No pad: no room table at all.
        PadCase{"abc", {}},
        // Four lengths: above, after, below, before; em follows the size where the tag opens.
        PadCase{"a<pad=1em 2em 3 0.5em>bc</pad>d", {{}, {20, 0, 40, 3}, {0, 80, 40, 3}, {}}},
        PadCase{"<size=20><pad=1em>b</pad></size>", {{20, 20, 20, 20}}},
        // Two lengths: above and below, then before and after.
        PadCase{"<pad=10,4>ab</pad>", {{4, 0, 10, 10}, {0, 4, 10, 10}}},
        // Nested pads add their side room and keep the larger vertical room.
        PadCase{"<pad=5><pad=1 2 3 4>a</pad></pad>", {{9, 7, 5, 5}}},
        // An empty pad is a gap before the next character; one left open runs to the end.
        PadCase{"a<pad=0 6></pad>b", {{}, {12, 0, 0, 0}}},
        PadCase{"a<pad=2>bc", {{}, {2, 0, 2, 2}, {0, 2, 2, 2}}}));

TEST(RichText, PlainTextKeepsTags) {
  // The third argument switches tag parsing off, so even valid tags come through as characters.
  ParsedText p = parseRichText("<b>x</b>", base(), false);
  EXPECT_EQ(toUtf8(p.characters), "<b>x</b>");
}

TEST(RichText, AccentsAreOneCharacterEachAndBadBytesBecomeReplacementCharacters) {
  EXPECT_EQ(parseRichText("éÀç’œ", base()).characters, U"éÀç’œ");
  // A lone continuation byte, a truncated sequence, an overlong '/', an encoded surrogate.
  ParsedText bad = parseRichText("a\x80 b\xC3 \xC0\xAF \xED\xA0\x80", base());
  // Each rejected byte yields its own replacement character: one for the lone byte, one for the
  // truncated sequence, two for the overlong form and three for the surrogate. The space after the
  // truncated \xC3 is not swallowed.
  EXPECT_EQ(bad.characters, U"a\uFFFD b\uFFFD \uFFFD\uFFFD \uFFFD\uFFFD\uFFFD");
}

}  // namespace
}  // namespace sw::text
