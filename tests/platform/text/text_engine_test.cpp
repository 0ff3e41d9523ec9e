/*
 * Tests the text engine from font table to finished layout, and the command-line tool built on it.
 * A font table in JSON names font files, which the engine fetches through a reader callback; most
 * table tests supply one backed by a map in memory, so they can also see which paths were asked
 * for. Layouts are then inspected through their characters, quads, atlases, lines and links. Bad
 * tables, damaged files and unknown fonts must lead to a log line and a fallback. The last tests
 * run the tool's main function in-process and check its exit code and output.
 */
#include "platform/text/text_engine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/engine/log.h"
#include "platform/storage/storage.h"
#include "platform/text/font_file_check.h"
#include "platform/text/text_block.h"
#include "text/text_tool.h"
#include "text_fonts.h"

namespace sw::text {
namespace {

// A file that cannot be opened gives an empty string, not an error, so a wrong path shows up later
// as a font that fails to load.
std::string fileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Streaming assets held in memory, with a record of what was asked for.
struct Assets {
  std::map<std::string, std::string> files;
  std::vector<std::string> asked;
  // The reader keeps a pointer to this object, so the Assets must outlive it and stay where it is.
  // Each path is recorded before the lookup, which makes requests for absent files visible as
  // well.
  AssetReader reader() {
    return [this](const std::string& path) -> std::optional<std::string> {
      asked.push_back(path);
      auto it = files.find(path);
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
  }
};

TEST(FontTable, LoadsNamedFontsTheirBoldVariantAndTheDefault) {
  Assets assets;
  assets.files["fonts/Quicksand-Regular.ttf"] = fileBytes(testing_fonts::kRegularPath);
  assets.files["fonts/Quicksand-Bold.ttf"] = fileBytes(testing_fonts::kBoldPath);
  TextEngine engine;
  ASSERT_TRUE(engine.loadFontTable(R"({
      "default": "Bariol_Bold SDF",
      "fonts": [
        {"name": "Bariol_Regular SDF", "file": "fonts/Quicksand-Regular.ttf", "bold": "Bariol_Bold SDF"},
        {"name": "Bariol_Bold SDF", "file": "fonts/Quicksand-Bold.ttf"}
      ]})",
                                   assets.reader()));
  EXPECT_EQ(engine.fontNames(), (std::vector<std::string>{"Bariol_Regular SDF", "Bariol_Bold SDF"}));
  // The default is the second entry of the table, so this shows that the "default" key decides and
  // not the order.
  EXPECT_EQ(engine.defaultFont(), "Bariol_Bold SDF");
  auto l = engine.layout("a<font=\"Bariol_Regular SDF\">a<b>a</b></font>", TextStyle{}, {0, -100, 500, 100});
  ASSERT_EQ(l->quads.size(), 3u);
  // Each quad refers to its atlas by index, and comparing atlases tells which font drew it. The
  // first letter uses the default font, the second the font named by the tag. The third is bold
  // within that font, so it comes from the font named in the entry's "bold" field.
  EXPECT_EQ(l->atlases[size_t(l->quads[0].atlas)], engine.atlas("Bariol_Bold SDF"));
  EXPECT_EQ(l->atlases[size_t(l->quads[1].atlas)], engine.atlas("Bariol_Regular SDF"));
  EXPECT_EQ(l->atlases[size_t(l->quads[2].atlas)], engine.atlas("Bariol_Bold SDF"));
}

TEST(FontTable, SkipsBrokenEntriesAndNeverReadsOutsideTheAssets) {
  Assets assets;
  assets.files["fonts/good.ttf"] = fileBytes(testing_fonts::kRegularPath);
  assets.files["fonts/broken.ttf"] = "not a font at all";
  TextEngine engine;
  log::Capture capture;
  EXPECT_TRUE(engine.loadFontTable(R"({"fonts": [
      {"name": "escape", "file": "../../etc/passwd"},
      {"name": "absolute", "file": "/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf"},
      {"name": "inner", "file": "fonts/../../x.ttf"},
      {"name": "broken", "file": "fonts/broken.ttf"},
      {"name": "missing", "file": "fonts/missing.ttf"},
      {"name": 3, "file": "fonts/good.ttf"},
      {"name": "good", "file": "fonts/good.ttf"}
    ], "default": "absent"})",
                                   assets.reader()));
  EXPECT_EQ(engine.fontNames(), (std::vector<std::string>{"good"}));
  EXPECT_EQ(engine.defaultFont(), "good");
  // The three paths that leave the assets are refused before the reader is called, so they do not
  // appear here. The good file is read once although two entries name it, since the entry whose
  // name is a number is skipped.
  EXPECT_EQ(assets.asked,
            (std::vector<std::string>{"fonts/broken.ttf", "fonts/missing.ttf", "fonts/good.ttf"}));
  EXPECT_TRUE(capture.contains("outside the assets"));
  EXPECT_TRUE(capture.contains("not a scalable font"));

  // A table that yields no font counts as a failure, even when it is valid JSON with an empty
  // list.
  for (const char* bad : {"", "{", "[]", R"({"fonts": {}})", R"({"fonts": []})"}) {
    TextEngine empty;
    EXPECT_FALSE(empty.loadFontTable(bad, assets.reader())) << bad;
  }
  // An entry nested 30,000 levels deep is refused, not walked (a recursive dump of it overflowed the stack).
  TextEngine deep;
  // The brackets are balanced, so the text is well-formed JSON and it is the depth alone that must
  // get it refused.
  std::string nested = R"({"fonts": [)" + std::string(30000, '[') + std::string(30000, ']') + "]}";
  EXPECT_FALSE(deep.loadFontTable(nested, assets.reader()));
  EXPECT_TRUE(capture.contains("nests too deep"));
}

// A font file cut short or with one flipped bit is not used (one line naming the file): the table's other
// fonts stand in for it, and text still lays out.
TEST(FontTable, DamagedFontFilesAreNotUsed) {
  const std::string good = fileBytes(testing_fonts::kRegularPath);
  // Guards the cases below, which cut the file or flip a bit at its middle and need enough data
  // there.
  ASSERT_GT(good.size(), 20000u);
  EXPECT_EQ(fontFileProblem(good), "");
  EXPECT_EQ(fontFileProblem(fileBytes(testing_fonts::kBoldPath)), "");
  std::string flipped = good;
  flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x01);
  // The file starts with a 12-byte header, followed by the first table's record with its 4-byte
  // tag, so byte 16 begins the checksum. Here the stored sum is wrong and the table's data is
  // intact, the reverse of the previous case.
  std::string directory = good;
  directory[16] = char(directory[16] ^ 0x80);  // the first table's checksum
  struct Case {
    const char* name;
    std::string bytes;
    const char* problem;
  };
  const Case cases[] = {
      {"cut short", good.substr(0, good.size() / 2), "cut short: table"},
      {"header only", good.substr(0, 8), "cut short: 8 bytes"},
      {"a flipped bit", flipped, "is damaged: its checksum is"},
      {"a flipped bit in the directory", directory, "is damaged: its checksum is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only a part of the message is compared, since the rest depends on the file. The second case
    // keeps 8 bytes, less than the header itself.
    EXPECT_NE(fontFileProblem(c.bytes).find(c.problem), std::string::npos) << fontFileProblem(c.bytes);
    Assets assets;
    assets.files["fonts/damaged.ttf"] = c.bytes;
    assets.files["fonts/good.ttf"] = good;
    TextEngine engine;
    log::Capture capture;
    ASSERT_TRUE(engine.loadFontTable(R"({"fonts": [
        {"name": "damaged", "file": "fonts/damaged.ttf"}, {"name": "good", "file": "fonts/good.ttf"}
      ], "default": "damaged"})",
                                     assets.reader()));
    EXPECT_EQ(engine.fontNames(), (std::vector<std::string>{"good"}));
    EXPECT_TRUE(capture.contains("font file \"fonts/damaged.ttf\" of font \"damaged\" is damaged"))
        << capture.text();
    // The damaged font is both the table's default and the one asked for, so the layout succeeds
    // only if the remaining font takes over both roles.
    TextStyle style;
    style.font = "damaged";
    EXPECT_EQ(engine.layout("abc", style, {0, -100, 500, 100})->quads.size(), 3u);
  }
}

TEST(TextEngine, UnknownFontFallsBackToTheDefaultAndNoFontLaysOutWithoutGlyphs) {
  TextEngine& engine = testing_fonts::engine();
  log::Capture capture;
  TextStyle s;
  s.font = "Comic Sans SDF";
  auto fallback = engine.layout("abc", s, {0, -100, 500, 100});
  s.font = "";
  auto normal = engine.layout("abc", s, {0, -100, 500, 100});
  EXPECT_TRUE(capture.contains("unknown font \"Comic Sans SDF\""));
  // The origin of the third character is the sum of what comes before it, so it would differ if
  // the fallback had used a font with other widths.
  EXPECT_FLOAT_EQ(fallback->characters[2].origin, normal->characters[2].origin);
  EXPECT_FLOAT_EQ(engine.advanceOf("abc", "Comic Sans SDF", 36), engine.advanceOf("abc", "", 36));

  TextEngine none;
  auto bare = none.layout("<b>un</b>\ndeux <link=x>trois</link>", TextStyle{}, {0, -100, 500, 100});
  // Without a font the text is still parsed and split: "un", the line break, "deux", a space and
  // "trois" make 2 + 1 + 4 + 1 + 5 = 13 characters. Lines and links remain usable; only the quads
  // are missing.
  EXPECT_EQ(bare->characters.size(), 13u);
  EXPECT_TRUE(bare->quads.empty());
  EXPECT_EQ(bare->lines.size(), 2u);
  EXPECT_EQ(bare->links.size(), 1u);
  EXPECT_EQ(none.advanceOf("abc", "", 36), 0);
  EXPECT_TRUE(capture.contains("no font is loaded"));
}

TEST(TextEngine, AdvanceOfSumsNominalAdvancesAtTheSize) {
  TextEngine& engine = testing_fonts::engine();
  float a = engine.advanceOf("A", "Bariol_Regular SDF", 50);
  float v = engine.advanceOf("V", "Bariol_Regular SDF", 50);
  EXPECT_GT(a, 0);
  // A and V are a pair that fonts commonly kern. The plain sum shows that advanceOf leaves kerning
  // out, and the next line that it scales linearly with the size.
  EXPECT_FLOAT_EQ(engine.advanceOf("AV", "Bariol_Regular SDF", 50), a + v);
  EXPECT_FLOAT_EQ(engine.advanceOf("AV", "Bariol_Regular SDF", 100), 2 * (a + v));
  EXPECT_FLOAT_EQ(engine.advanceOf("", "Bariol_Regular SDF", 50), 0);
  EXPECT_GT(engine.advanceOf("é", "Bariol_Regular SDF", 50), 0);
  // Tags are measured as the characters they are.
  EXPECT_GT(engine.advanceOf("<b>", "Bariol_Regular SDF", 50), 0);
}

TEST(TextEngine, ChangingFontsMakesKeptLayoutsLayOutAgain) {
  TextEngine engine;
  ASSERT_TRUE(engine.addFontFile("a", testing_fonts::kRegularPath));
  TextBlock block(engine);
  block.setText("Bonjour");
  float before = block.layout()->characters[1].origin;
  // The name "a" is used again with another file, which replaces the font. The block itself is not
  // touched, yet it must notice the change and drop its kept layout, or it would go on using
  // positions from the old font.
  ASSERT_TRUE(engine.addFontFile("a", testing_fonts::kRoundedPath));
  EXPECT_TRUE(block.dirty());
  EXPECT_NE(block.layout()->characters[1].origin, before);
  // A file that fails to load registers no name, so "b" cannot become the default either. The font
  // "a" is the default without having been set, as the first one added.
  EXPECT_FALSE(engine.addFontFile("b", "/nonexistent/font.ttf"));
  EXPECT_FALSE(engine.setDefaultFont("b"));
  EXPECT_EQ(engine.defaultFont(), "a");
}

TEST(TextTool, PrintsTheLayoutInformationAsJson) {
  std::string regular = testing_fonts::kRegularPath;
  std::vector<std::string> args = {"text",
                                   "layout",
                                   "--font",
                                   "Bariol_Regular SDF",
                                   "--size",
                                   "40",
                                   "--width",
                                   "300",
                                   "--font-file",
                                   regular,
                                   "L’AUTRE <link=\"x\">héros</link>"};
  // The tool takes mutable char pointers like a real main. They point into the strings of args,
  // which must not be changed or go away until the call returns.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  testing::internal::CaptureStdout();
  int rc = tool::textToolMain(int(argv.size()), argv.data());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, 0);
  // "L’AUTRE héros" has 7 + 1 + 5 = 13 characters: the link tags are not counted, and the
  // apostrophe and the accented letter count once each despite taking several bytes.
  EXPECT_NE(out.find("\"characterCount\": 13"), std::string::npos) << out;
  EXPECT_NE(out.find("\"text\": \"L’AUTRE\""), std::string::npos);
  EXPECT_NE(out.find("\"id\": \"x\""), std::string::npos);

  std::vector<std::string> wrong = {"text", "draw"};
  std::vector<char*> wrongArgv;
  for (auto& a : wrong) wrongArgv.push_back(a.data());
  testing::internal::CaptureStderr();
  // An unknown subcommand is a usage error with exit code 2, apart from the 1 that the tool
  // returns when its input cannot be used.
  EXPECT_EQ(tool::textToolMain(2, wrongArgv.data()), 2);
  testing::internal::GetCapturedStderr();
}

// A small pack on disk: a font table, its font file and a story.
struct PackOnDisk : testing::Test {
  // Runs before each test of the fixture. The folder lies in the build tree under a fixed name and
  // is written afresh each time, so leftovers of an earlier run do no harm. A failed assertion
  // here keeps the test body from running.
  void SetUp() override {
    dir = std::string(STORYWALL_BINARY_DIR) + "/text-test-pack";
    ASSERT_TRUE(storage::makeDirectories(dir + "/fonts"));
    ASSERT_TRUE(storage::writeFileAtomic(dir + "/fonts/q.ttf", fileBytes(testing_fonts::kRegularPath)));
    ASSERT_TRUE(storage::writeFileAtomic(
        dir + "/fonts/fonts.json", R"({"fonts": [{"name": "Bariol_Regular SDF", "file": "fonts/q.ttf"}]})"));
    ASSERT_TRUE(storage::writeFileAtomic(dir + "/story.json",
                                         R"({"titre": "T", "texte": "Il était <b>une</b> fois"})"));
  }
  // Puts the common options in front of the given ones, runs the tool and returns its exit code,
  // with its standard output in out. The arguments are taken by value because the call inserts
  // into them and hands out pointers to their characters.
  int tool(std::vector<std::string> args, std::string& out) {
    args.insert(args.begin(),
                {"text", "layout", "--font", "Bariol_Regular SDF", "--size", "40", "--width", "500"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    int rc = tool::textToolMain(int(argv.size()), argv.data());
    out = testing::internal::GetCapturedStdout();
    return rc;
  }
  std::string dir;
};

TEST_F(PackOnDisk, StreamingAssetsAndTheToolReadTheFontTable) {
  // The streaming folder is shared by the whole process, so the old value is kept and put back as
  // soon as the table has been loaded.
  std::string saved = storage::streamingAssetsPath();
  storage::setStreamingAssetsPath(dir);
  TextEngine engine;
  EXPECT_TRUE(engine.loadFontTableFromStreamingAssets());
  storage::setStreamingAssetsPath(saved);
  EXPECT_EQ(engine.fontNames(), (std::vector<std::string>{"Bariol_Regular SDF"}));

  std::string out;
  EXPECT_EQ(tool({"--assets", dir, "--story", dir + "/story.json"}, out), 0);
  // The tool takes the story's "texte" and lays it out as rich text: "Il était une fois" has 2 + 1
  // + 5 + 1 + 3 + 1 + 4 = 17 characters once the bold tags are gone.
  EXPECT_NE(out.find("\"characterCount\": 17"), std::string::npos) << out;
  EXPECT_NE(out.find("\"text\": \"était\""), std::string::npos) << out;

  testing::internal::CaptureStderr();
  EXPECT_EQ(tool({"--assets", dir + "/nowhere", "x"}, out), 1);
  // The font table is valid JSON but holds no story text, so parsing succeeds and the tool must
  // still refuse it.
  EXPECT_EQ(tool({"--assets", dir, "--story", dir + "/fonts/fonts.json"}, out), 1);
  testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace sw::text
