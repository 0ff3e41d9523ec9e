// Content records read from JSON, the title lookup and asset paths.
#include "core/content_records.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/narration_length.h"
#include "platform/engine/log.h"
#include "platform/json/json.h"

namespace sw::core {
namespace {

// The JSON holds one word with its keys filled in, one with a label alone, and a key "extra" that
// the story record lacks. The read has to succeed with all three, so a missing or unknown key is
// no error.
TEST(ContentRecordsTest, StoryFillsFieldsAndKeepsDefaultsForMissingKeys) {
  Histoire h;
  ASSERT_TRUE(readJsonRecord(R"({"titre":"Le loup","texte":"<b>Il</b> était",
      "words":[{"label":"loup","pos":12,"actionID":"wolf","localX":1.5,"localY":-2},{"label":"x"}],
      "bubbles":[{"x0":1,"x1":2,"y0":3,"y1":4,"actionID":7,"scalex":1}],"extra":true})",
                             h));
  EXPECT_EQ(h.titre, "Le loup");
  ASSERT_EQ(h.words.size(), 2u);
  EXPECT_EQ(h.words[0].pos, 12);
  EXPECT_EQ(h.words[0].actionID, "wolf");
  EXPECT_FLOAT_EQ(h.words[0].localY, -2);
  EXPECT_EQ(h.words[0].head, -1);  // no key: no head picture
  // The second word gave only its label, so 0 here is the field's initial value and not something
  // read.
  EXPECT_EQ(h.words[1].pos, 0);
  ASSERT_EQ(h.bubbles.size(), 1u);
  // A bubble's actionID is a number, while a word's is a text ("wolf" above).
  EXPECT_EQ(h.bubbles[0].actionID, 7);
  EXPECT_EQ(h.bubbles[0].y1, 4);
}

TEST(ContentRecordsTest, TextThatIsNotJsonGivesAnEmptyResultAndALogLine) {
  log::Capture logs;
  // Three texts that do not parse (empty, plain words, cut off inside the array) and one that is
  // sound JSON but has an array at its root, where a record needs an object.
  for (const char* text : {"", "not json", "{\"titres\": [", "[1,2]"}) {
    Titles t;
    EXPECT_FALSE(readJsonRecord(text, t, "json/titles.json")) << text;
    EXPECT_TRUE(t.titres.empty());
  }
  // The capture spans the whole loop, so this shows that the name passed as third argument reaches
  // the log, not that each text logs its own line.
  EXPECT_TRUE(logs.contains("json/titles.json"));
}

TEST(ContentRecordsTest, WrongTypesKeepTheInitialValue) {
  Word w;
  // A number for a text, a text for a number and a null are each passed over without failing the
  // read. 2.0 is a whole number written with a fraction part, so head takes it as 2 in place of
  // its initial -1.
  ASSERT_TRUE(readJsonRecord(R"({"label":5,"pos":"x","head":2.0,"localX":null})", w));
  EXPECT_EQ(w.label, "");
  EXPECT_EQ(w.pos, 0);
  EXPECT_EQ(w.head, 2);
  EXPECT_FLOAT_EQ(w.localX, 0);
}

TEST(ContentRecordsTest, NumbersOutOfRangeKeepTheInitialValue) {
  struct Case {
    const char* json;
    int pos;
  };
  // The first four lie outside int and must leave pos at 0. 4294967297 is 2^32 + 1: cut to 32 bits
  // it would pass for 1, which the expected 0 rules out. The last two are the limits of int and
  // must come through unchanged.
  for (Case c : {Case{R"({"pos":18446744073709551615})", 0}, Case{R"({"pos":4294967297})", 0},
                 Case{R"({"pos":-9223372036854775808})", 0}, Case{R"({"pos":1e308})", 0},
                 Case{R"({"pos":2147483647})", 2147483647}, Case{R"({"pos":-2147483648})", -2147483648}}) {
    Word w;
    ASSERT_TRUE(readJsonRecord(c.json, w)) << c.json;
    EXPECT_EQ(w.pos, c.pos) << c.json;
  }
}

TEST(ContentRecordsTest, DocumentsOverTheBoundsAreRefusedWithALogLine) {
  log::Capture logs;
  // Deep nesting (which would exhaust the stack of a recursive walk) and objects with very many members
  // (whose document-order insertion is quadratic).
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(parseJson(deep, "deep.json"));
  std::string wide = "{";
  // Builds {"k0":0,"k1":1, and so on up to k4999: sound JSON, refused for its 5,000 members alone.
  for (int i = 0; i < 5000; ++i) wide += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  wide += "}";
  EXPECT_FALSE(parseJson(wide, "wide.json"));
  EXPECT_TRUE(logs.contains("deep.json nests too deep"));
  EXPECT_TRUE(logs.contains("wide.json has too many members"));
  // Within the bounds: 60 levels, 4,000 members; arrays of any length.
  EXPECT_TRUE(parseJson(std::string(60, '[') + std::string(60, ']')));
  // Cutting before ,"k4000" leaves k0 to k3999, which is 4,000 members; the brace closes the
  // object again.
  EXPECT_TRUE(parseJson(wide.substr(0, wide.find(",\"k4000")) + "}"));
  // 100,000 numbers in one array: the bound on members counts those of objects and does not touch
  // array elements.
  std::string longArray = "[0";
  for (int i = 1; i < 100000; ++i) longArray += ",0";
  EXPECT_TRUE(parseJson(longArray + "]"));
}

TEST(ContentRecordsTest, AnArrayOfManyObjectsParsesWhole) {
  // 300,000 small objects: a parse that rescans the array at each object's end takes many seconds here.
  std::string text = "[";
  for (int i = 0; i < 300000; ++i) text += (i ? "," : "") + std::string(R"({"from":1,"to":2})");
  auto doc = parseJson(text + "]");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->size(), 300000u);
  // Reading the last object by its index shows that the end of the array was kept, and not only
  // that the count is right.
  EXPECT_EQ((*doc)[299999]["to"], 2);
  // Not JSON past a first well-formed value.
  EXPECT_FALSE(parseJson(R"({"a":1} x)"));
  // The text ends where a value is due.
  EXPECT_FALSE(parseJson(R"({"a":)"));
}

// A title list beyond what a pack holds is refused whole, with one line naming the file and the field: the
// pages would otherwise build a row or search a list of a hundred thousand titles.
TEST(ContentRecordsTest, TitleListsBeyondTheBoundsAreRefusedWithOneLine) {
  // Builds a sound list of count titles that share one id and one text, so a case can stretch a
  // single measure: the count, the id or the text.
  auto list = [](size_t count, const std::string& id, const std::string& text) {
    std::string json = R"({"titres":[)";
    for (size_t i = 0; i < count; ++i)
      json += (i ? "," : "") + std::string(R"({"id":")") + id + R"(","text":")" + text + R"(","assetid":1})";
    return json + "]}";
  };
  // A title written {} is the shortest there is. 1,500 of them take about 4.5 KB, far under the
  // byte bound, so only the count can refuse them.
  auto empties = [](size_t count) {
    std::string json = R"({"titres":[{})";
    for (size_t i = 1; i < count; ++i) json += ",{}";
    return json + "]}";
  };
  struct Case {
    const char* name;
    std::string json;
    const char* line;
  };
  // Each row expects the line of one bound. The first row is over two: a title takes 34 bytes with
  // its comma, so 100,000 make about 3.4 MB, and the count is too high as well. The line has to be
  // the one about bytes, and the only one.
  const Case cases[] = {
      {"a hundred thousand titles", list(100000, "1", "T"),
       "bytes, more than the 1048576 a title list holds"},
      {"small titles over the count", empties(1500),
       "titres: 1500 titles, more than 1000; the list is not read"},
      {"a huge title", list(3, "1", std::string(5000, 'a')), "titres[0].text: 5000 bytes, more than 400"},
      {"a huge id", list(3, std::string(100, '1'), "T"), "titres[0].id: 100 bytes, more than 16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Titles titles;
    // Two titles stand in the record beforehand, so the empty list below shows that a refusal
    // clears what was there.
    titles.titres.resize(2);
    log::Capture logs;
    EXPECT_FALSE(readTitles(c.json, titles));
    EXPECT_TRUE(titles.titres.empty());
    EXPECT_TRUE(logs.contains("json/titles.json: ") && logs.contains(c.line)) << logs.text();
    // Counting line ends catches a reader that goes on after the first fault: the three huge
    // titles must give one line, not three.
    EXPECT_EQ(std::count(logs.text().begin(), logs.text().end(), '\n'), 1) << logs.text();
  }
  Titles fine;
  // The bounds are inclusive: kMaxTitles titles, each with a text of kMaxStoryTitleBytes bytes,
  // still read whole.
  EXPECT_TRUE(readTitles(list(kMaxTitles, "1_2", std::string(kMaxStoryTitleBytes, 'a')), fine));
  EXPECT_EQ(fine.titres.size(), kMaxTitles);
}

// A field of the wrong type reads as a missing one, as the record reader does, but is said once.
TEST(ContentRecordsTest, TitleListsOfTheWrongTypesAreReadWithOneLine) {
  struct Case {
    const char* json;
    const char* line;
  };
  const Case cases[] = {
      {R"({"titres":[{"id":"1","text":"A","assetid":1},{"id":2,"text":"B","assetid":2}]})",
       "titres[1].id is a number, not a text"},
      {R"({"titres":[{"id":"1","text":["A"],"assetid":1}]})", "titres[0].text is an array, not a text"},
      {R"({"titres":[{"id":"1","text":"A","assetid":"4"}]})", "titres[0].assetid is a text, not a number"},
      {R"({"titres":[{"id":"1","text":"A","assetid":4000000000}]})",
       "titres[0].assetid is 4000000000, out of range"},
      {R"({"titres":["1_2"]})", "titres[0] is a text, not an object"},
      {R"({"titres":{"id":"1"}})", "titres is an object, not an array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Titles titles;
    log::Capture logs;
    // A wrong type is no reason to refuse the list, even when titres itself is an object; the read
    // still returns true.
    EXPECT_TRUE(readTitles(c.json, titles));
    EXPECT_TRUE(logs.contains(std::string("json/titles.json: ") + c.line + "; read as a missing field"))
        << logs.text();
  }
  Titles titles;
  log::Capture logs;
  ASSERT_TRUE(readTitles(
      R"({"titres":[{"id":"1","text":"A","assetid":"4"},{"id":"2","text":"B","assetid":2}]})", titles));
  // The fault stays in its own field: the first title keeps its place with assetid 0, and the
  // second reads as usual.
  ASSERT_EQ(titles.titres.size(), 2u);
  EXPECT_EQ(titles.titres[0].assetid, 0);
  EXPECT_EQ(titles.titres[1].assetid, 2);
  Titles sound;
  log::Capture quiet;
  // A fractional assetid and absent keys are not worth a line; a wrong type is.
  EXPECT_TRUE(readTitles(R"({"titres":[{"id":"1","text":"A","assetid":3.5},{"id":"2_3"}]})", sound));
  EXPECT_EQ(quiet.text(), "");
}

// The checksum the pipeline records (Python's zlib.crc32) and the lengths, read as the pages read them.
TEST(NarrationRecords, ChecksumsAndLengthsReadAsThePipelineWritesThem) {
  // 123456789 is the customary check input for CRC-32, and cbf43926 its known result.
  EXPECT_EQ(crc32Text("123456789"), "cbf43926");
  // The result is padded to eight digits, so it can be compared as text with a recorded checksum.
  EXPECT_EQ(crc32Text(""), "00000000");
  EXPECT_EQ(recordedNarrationChecksum(R"({"7": "1c291ca3", "8": 5})", 7), "1c291ca3");
  // The entry for 8 is a number, not a text: it reads as no checksum, the empty string.
  EXPECT_EQ(recordedNarrationChecksum(R"({"7": "1c291ca3", "8": 5})", 8), "");
  EXPECT_EQ(recordedNarrationLength(R"({"7": 93.5, "8": "x", "9": -1})", 7), 93.5);
  EXPECT_EQ(recordedNarrationLength(R"({"7": 93.5, "8": "x", "9": -1})", 8), std::nullopt);
  // A negative length counts as none, like the text recorded under 8.
  EXPECT_EQ(recordedNarrationLength(R"({"7": 93.5, "8": "x", "9": -1})", 9), std::nullopt);
  // An array has no keys to look up, so a file of the wrong shape gives no length and does not
  // fail.
  EXPECT_EQ(recordedNarrationLength("[1, 2]", 0), std::nullopt);
}

TEST(ContentRecordsTest, TitleLookupTakesTheFirstOfEitherOrder) {
  Titles t;
  ASSERT_TRUE(readJsonRecord(R"({"titres":[{"id":"4","text":"Quatre","assetid":4},
      {"id":"7_3","text":"Sept et trois","assetid":20},{"id":"3_7","text":"Trois et sept","assetid":21}]})",
                             t));
  struct Case {
    bool two;
    int current, old;
    const char* expected;  // null: no match
  };
  // The list holds both 7_3 and 3_7, and either order of the pair gives the one listed first. With
  // one character the old one is ignored: 7 with old 3 looks for "7", which no title has. The pair
  // 4 and 4 must not fall back on the title of 4 alone.
  const Case cases[] = {{true, 3, 7, "Sept et trois"},
                        {true, 7, 3, "Sept et trois"},
                        {false, 4, -1, "Quatre"},
                        {false, 7, 3, nullptr},
                        {true, 4, 4, nullptr}};
  for (const Case& c : cases) {
    const Title* found = findTitle(t, titleKeys(c.two, c.current, c.old));
    if (c.expected) {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->text, c.expected);
    } else {
      EXPECT_EQ(found, nullptr);
    }
  }
  // With one character the second key is empty, so a title with an empty id matches when it comes first.
  Titles withEmpty;
  withEmpty.titres = {{"", "sans", 1}, {"4", "Quatre", 4}};
  EXPECT_EQ(findTitle(withEmpty, titleKeys(false, 4, 0))->assetid, 1);
}

TEST(ContentRecordsTest, AssetPathsFromIds) {
  EXPECT_EQ(paths::characterPicture(7), "textures/characters/7.png");
  EXPECT_EQ(paths::loaderPicture(7), "textures/loadercharacters/7.png");
  EXPECT_EQ(paths::atlas(7, 0), "textures/7/7-0.json");
  // The pattern keeps {n} as written, in the place where atlas(7, 0) has its number.
  EXPECT_EQ(paths::atlasPattern(7), "textures/7/7-{n}.json");
  // Frame names join their numbers with an underscore, atlas files with a hyphen.
  EXPECT_EQ(paths::frameName(7, 0), "7_0.png");
  EXPECT_EQ(paths::characterSound(7), "sounds/characters/7.mp3");
  EXPECT_EQ(paths::story(5), "json/5.json");
  EXPECT_EQ(paths::storyAudio(5), "sounds/histoires/5.mp3");
  EXPECT_EQ(paths::effect("loup"), "sounds/fx/loup.mp3");
  EXPECT_EQ(paths::frameSequence(3, 12), "textures/3/3_12.png");
  EXPECT_EQ(paths::targetPicture(9), "9.jpg");
}

}  // namespace
}  // namespace sw::core
