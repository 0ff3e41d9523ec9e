/*
 * Checks the content validator by breaking a sound pack in one way at a time and looking for the
 * expected message on the expected file. The table of breakages drives one parameterised test:
 * each row gets a fresh ContentPack, changes its files on disk, and only then is the pack
 * validated, since the validator sees nothing but the folder. The tests after the table cover
 * variants that must still pass, the limits read from a story bible, and the command-line tool.
 * The tool is called in this process, with its arguments, input and output redirected, and its
 * answers are compared with a layout computed here from the same fonts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "content/content_checks.h"
#include "content/content_tool.h"
#include "content/story_text_checks.h"
#include "content_fixture.h"
#include "core/bubble_layout.h"
#include "platform/json/json.h"
#include "platform/text/text_engine.h"

namespace sw::content {
namespace {

using testing::contentFixture;
using testing::ContentPack;

// The table below relies on this: its test looks for one message and does not mind others, so a
// fault in the fixture itself would show here.
TEST(ContentValidator, TheFixturePackIsSound) {
  ContentPack pack;
  Report report = validatePack(pack.dir());
  EXPECT_TRUE(report.ok()) << report.text();
}

// One row of the table: how to damage a sound pack, and what the report must then say about which
// file.
struct Breakage {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  std::function<void(const ContentPack&)> breakIt;
  // The place as the report writes it, which is not always a bare file name: a story laid out in
  // another way is reported as "json/0.json (large text)".
  const char* path;
  // A piece of the expected message, long enough to tell this problem from others on the same
  // file.
  const char* message;
  // Also decode the MP3 files, or score the target pictures (slower).
  enum Extra { None, Audio, Targets } extra = None;
};

// GoogleTest finds this by the argument's type when it prints a parameter; without it a failure
// would show the struct's raw bytes.
void PrintTo(const Breakage& b, std::ostream* os) { *os << b.name; }

class BrokenPack : public ::testing::TestWithParam<Breakage> {};

// The damage is done before validatePack reads the folder. Other problems may be reported along
// with the expected one, since one change can upset several checks, such as a text and its
// timings.
TEST_P(BrokenPack, IsReportedOnTheRightFile) {
  const Breakage& b = GetParam();
  ContentPack pack;
  b.breakIt(pack);
  ValidateOptions options;
  // Both are set for every row, whatever their defaults, so a row that needs the sounds decoded or
  // the targets scored has to say so in its last field.
  options.audio = b.extra == Breakage::Audio;
  options.targets = b.extra == Breakage::Targets;
  Report report = validatePack(pack.dir(), options);
  EXPECT_TRUE(report.has(b.message, b.path)) << "expected \"" << b.path << ": " << b.message << "\" in\n"
                                             << report.text();
}

void editStory0(const ContentPack& p, const std::function<void(Json&)>& edit) {
  p.editJson("json/0.json", edit);
}

// A paragraph added at the end of a story's text, inside its last read-along span.
void appendToStory(const ContentPack& p, int asset, const std::string& paragraph) {
  // Counted after parsing, because the spans count characters without tags, not bytes. The first
  // edit sets it and the second uses it, so their order matters.
  size_t count = 0;
  p.editJson(core::paths::story(asset), [&](Json& s) {
    s["texte"] = s["texte"].get<std::string>() + "\n\n" + paragraph;
    count = text::parseRichText(s["texte"].get<std::string>(), {}).characters.size();
  });
  // The last span ended where the old text did. Left there, it would leave the new paragraph out
  // of the read-along, and that would be a second problem in the pack.
  p.editJson("sounds/histoires/" + std::to_string(asset) + ".timing.json",
             [&](Json& spans) { spans.back()["to"] = int(count); });
}

// The file's bytes, cut to `keep` of them.
std::string head(const ContentPack& p, const std::string& rel, size_t keep) {
  // Reads the whole file before cutting it, so the result can be written back to the same path. A
  // keep beyond the file's size gives all of it, which is how whole() works.
  std::ifstream in(p.dir() + "/" + rel, std::ios::binary);
  // The extra parentheses round the first iterator matter: without them the line would declare a
  // function.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.substr(0, std::min(keep, bytes.size()));
}
std::string whole(const ContentPack& p, const std::string& rel) { return head(p, rel, SIZE_MAX); }

// A PNG whose header claims w x h pixels, with a header checksum that holds (only its size is a lie).
std::string pngClaiming(uint32_t w, uint32_t h) {
  // A PNG starts with an 8-byte signature, then the header chunk: length at 8, type at 12, width
  // at 16, height at 20, checksum at 29. The numbers are stored high byte first, so 20000 (0x4E20)
  // becomes 00 00 4E 20.
  std::string png = ContentPack::white(4);
  for (int k = 0; k < 4; ++k) {
    png[16 + k] = char(w >> (24 - 8 * k));
    png[20 + k] = char(h >> (24 - 8 * k));
  }
  // CRC-32 of the chunk's type and data (bytes 12..28), as PNG stores it after them.
  uint32_t crc = 0xFFFFFFFF;
  // Goes over 17 bytes, the 4 of the type and the 13 of the data, one bit at a time. With a stale
  // checksum a decoder could turn the file down for that, and the size limit would not be what is
  // tested.
  for (size_t i = 12; i < 29; ++i) {
    crc ^= uint8_t(png[i]);
    for (int b = 0; b < 8; ++b) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  crc ^= 0xFFFFFFFF;
  for (int k = 0; k < 4; ++k) png[29 + k] = char(crc >> (24 - 8 * k));
  return png;
}

// The MP3 with one bit of a frame header in its middle flipped (the sample rate's).
std::string headerFlipped(const ContentPack& p, const std::string& rel) {
  std::string bytes = whole(p, rel);
  // Looks for the mark that opens an MP3 frame: eleven set bits, so 0xFF and then a byte whose top
  // three bits are set. The bound leaves room for the header bytes read and changed after it.
  for (size_t at = bytes.size() / 2; at + 3 < bytes.size(); ++at)
    if (uint8_t(bytes[at]) == 0xFF && (uint8_t(bytes[at + 1]) & 0xE0) == 0xE0) {
      // The third header byte holds the sample rate in bits 2 and 3. Flipping bit 2 turns 0x90,
      // for one, into 0x94: the frame still opens properly but names another rate.
      bytes[at + 2] = char(bytes[at + 2] ^ 0x04);
      return bytes;
    }
  // Records a failure and goes on, because ASSERT macros cannot be used in a function that returns
  // a value. The bytes come back unchanged.
  ADD_FAILURE() << "no frame header in the second half of " << rel;
  return bytes;
}

// A title list of `count` titles, each with the given text.
Json titleList(size_t count, const std::string& text = "T") {
  // All the entries have the same id and assetid, so the list is wrong in other ways too; its
  // callers look only for the limits on its size and count.
  Json titres = Json::array();
  for (size_t i = 0; i < count; ++i) titres.push_back({{"id", "1"}, {"text", text}, {"assetid", 1}});
  return {{"titres", titres}};
}

// Story 0 with `from` replaced by `to` in its text.
void editText0(const ContentPack& p, const std::string& from, const std::string& to) {
  // Changes the first place where the text is found, tags included, in the source as it is stored.
  // The words' positions stay as they were, so a caller that adds text before a word must move
  // them itself.
  editStory0(p, [&](Json& s) {
    std::string t = s["texte"].get<std::string>();
    size_t at = t.find(from);
    // Inside the lambda this returns from the lambda alone: the story is written back unchanged
    // and the test is marked as failed. It catches a row whose search text no longer matches the
    // fixture's.
    ASSERT_NE(at, std::string::npos) << from;
    s["texte"] = t.replace(at, from.size(), to);
  });
}

// The rows do not depend on each other or on their order. A new one needs a change that brings out
// its message, and its fifth field when the check has to decode sounds or score targets.
const Breakage kBreakages[] = {
    // A sparse file of 100 GB: its size is taken before anything is read or reserved.
    {"StoryHugeAndSparse",
     [](const ContentPack& p) {
       // 100 times 2 to the 30th is 107374182400, the number in the message. The cast comes before
       // the shift because the result does not fit in 32 bits.
       std::filesystem::resize_file(p.dir() + "/json/0.json", uint64_t(100) << 30);
     },
     "json/0.json", "too large (107374182400 bytes"},
    {"SequencePictureMissing", [](const ContentPack& p) { p.remove("textures/10/10_37.png"); },
     "textures/10/10_37.png", "missing"},
    {"SequencePictureOfAnotherSize",
     [](const ContentPack& p) { p.copy(p.dir() + "/textures/ui/wavePoint.png", "textures/10/10_5.png"); },
     "textures/10/10_5.png", "the sequence's first picture 8x8"},
    {"SequencePictureARectangle",
     [](const ContentPack& p) { p.copy(p.dir() + "/textures/ui/whiteLayer.png", "textures/10/10_60.png"); },
     "textures/10/10_60.png", "transparent in its corners"},
    {"SoftShapeWithAHardEdge",
     [](const ContentPack& p) { p.write("textures/ui/blobs/drop.png", ContentPack::disk(64, false)); },
     "textures/ui/blobs/drop.png", "hard edge"},
    {"TintedPictureNotWhite",
     [](const ContentPack& p) {
       // The frame picture is grey all over, so the middle of the new blob is not white.
       p.copy(p.dir() + "/textures/ui/cadre.png", "textures/ui/transition/blob.png");
     },
     "textures/ui/transition/blob.png", "not white in the middle"},
    {"WhiteLayerNotOpaque",
     [](const ContentPack& p) {
       // The soft disk is white in every pixel but fades towards its edge, so opacity is what it
       // lacks.
       p.copy(p.dir() + "/textures/ui/blobs/blob.png", "textures/ui/whiteLayer.png");
     },
     "textures/ui/whiteLayer.png", "not opaque white"},
    {"TransitionCircleNotAPicture",
     [](const ContentPack& p) { p.write("textures/ui/transition/circle.png", "PNG?"); },
     "textures/ui/transition/circle.png", "not a picture"},
    {"ChoiceBackgroundTooShort",
     [](const ContentPack& p) {
       // The white layer is 4x4, and four columns call for more than nine rows.
       p.copy(p.dir() + "/textures/ui/whiteLayer.png", "textures/ui/choice/background.png");
     },
     "textures/ui/choice/background.png", "21/9 as tall"},
    {"ChoiceButtonARectangle",
     [](const ContentPack& p) {
       p.copy(p.dir() + "/textures/ui/whiteLayer.png", "textures/ui/choice/button.png");
     },
     "textures/ui/choice/button.png", "transparent in its corners"},
    {"ChoiceIconMissing", [](const ContentPack& p) { p.remove("textures/ui/choice/headphones.png"); },
     "textures/ui/choice/headphones.png", "missing"},
    {"MissingUiSound", [](const ContentPack& p) { p.remove("sounds/ui/minibutton.mp3"); },
     "sounds/ui/minibutton.mp3", "missing"},
    {"MissingCharacterPicture", [](const ContentPack& p) { p.remove("textures/characters/7.png"); },
     "textures/characters/7.png", "missing"},
    {"MissingNarration", [](const ContentPack& p) { p.remove("sounds/histoires/12.mp3"); },
     "sounds/histoires/12.mp3", "missing"},
    {"WordPosOneLetterLate",
     [](const ContentPack& p) {
       // Position 19 is the "é" of Léon, so the text there starts with "éon" and the label does
       // not match.
       editStory0(p, [](Json& s) { s["words"][0]["pos"] = ContentPack::kLeonPos + 1; });
     },
     "json/0.json", "pos 19 points at \"éon"},
    {"WordPosCountingTags",
     // The index in the source text, tags included: seven characters too far.
     [](const ContentPack& p) {
       // 26 + 7 = 33 falls among the empty lines that follow the full stop at 30.
       editStory0(p, [](Json& s) { s["words"][1]["pos"] = ContentPack::kPlocPos + 7; });
     },
     "json/0.json", "not at the first letter"},
    {"WordOnPunctuation",
     // "PLOC." ends with the full stop at 30: a label "." there matches, but no word holds it.
     [](const ContentPack& p) {
       editStory0(p, [](Json& s) {
         s["words"][1]["label"] = ".";
         s["words"][1]["pos"] = ContentPack::kPlocPos + 4;
       });
     },
     "json/0.json", "pos 30 is a character outside every word"},
    // The reading page's geometry: a bubble without the room its pad keeps covers its neighbours.
    {"BubbleWithoutItsRoom",
     [](const ContentPack& p) { editText0(p, "<pad=0.667em 0.997em 0.667em 0.997em>PLOC</pad>", "PLOC"); },
     "json/0.json", "word 1 \"PLOC\": its bubble covers"},
    // The same word without its room, laid out as the page lays out the dyslexia-friendly font and the large
    // text: the page fits the rooms the pads keep, and has none to fit here.
    {"TitleWithAPlainSpaceBeforeItsMark",
     [](const ContentPack& p) { editStory0(p, [](Json& s) { s["titre"] = "Où est Léon ?"; }); },
     "json/0.json", "\"titre\" has a plain space before"},
    {"BubbleWithoutItsRoomInTheDyslexiaFont",
     [](const ContentPack& p) { editText0(p, "<pad=0.667em 0.997em 0.667em 0.997em>PLOC</pad>", "PLOC"); },
     "json/0.json (dyslexia font)", "word 1 \"PLOC\": its bubble covers"},
    {"BubbleWithoutItsRoomInLargeText",
     [](const ContentPack& p) { editText0(p, "<pad=0.667em 0.997em 0.667em 0.997em>PLOC</pad>", "PLOC"); },
     "json/0.json (large text)", "word 1 \"PLOC\": its bubble covers"},
    // The room around a bubble is the bubble's and no more: no hole between it and the full stop after it,
    // nor a line pushed further down than its bubbles reach.
    {"BubbleWithMoreRoomThanItTakes",
     [](const ContentPack& p) {
       // A pad gives the room above, after, below and before its word, in that order. This adds
       // 0.503em after PLOC, about 32 units at 64 to the em, which is the figure in the message.
       editText0(p, "<pad=0.667em 0.997em 0.667em 0.997em>", "<pad=0.667em 1.5em 0.667em 0.997em>");
     },
     "json/0.json", "word 1 \"PLOC\": keeps 32 units more room after it than its bubble takes"},
    {"LineWithMoreRoomThanItsBubblesTake",
     [](const ContentPack& p) {
       // The room above goes from 0.667em to 1.2em: 0.533em more, or 34 units at 64 to the em. A
       // line takes the largest room its words ask for, so one pad is enough to push it down.
       editText0(p, "<pad=0.667em 0.997em 0.667em 0.997em>", "<pad=1.2em 0.997em 0.667em 0.997em>");
     },
     "json/0.json", "line 0 keeps 34 units more room above than its bubbles take"},
    {"HeadWithoutRoomBefore",
     [](const ContentPack& p) {
       // Léon keeps as much room before it as after it, enough for the bubble but not for the head
       // picture drawn before the word.
       editText0(p, "<pad=0.655em 1.002em 0.655em 2.008em>", "<pad=0.655em 1.002em 0.655em 1.002em>");
     },
     "json/0.json", "word 0 \"Léon\": its head picture covers 2 letter(s) of other words, first of \"fois\""},
    {"BubbleWithoutRoomAbove",
     // A line above Léon's, and the pads on Léon's line without the room above.
     [](const ContentPack& p) {
       const std::string above = "un jour une histoire de lion et de grenouille\n";
       editText0(p, "<b>Il", above + "<b>Il");
       editText0(p, "<pad=0.655em 1.002em 0.655em 2.008em>", "<pad=0 1.002em 0.655em 2.008em>");
       // PLOC is on the same line, so its pad must lose the room above as well; otherwise it would
       // still hold the line down and Léon's bubble would have its room.
       editText0(p, "<pad=0.667em 0.997em 0.667em 0.997em>", "<pad=0 0.997em 0.667em 0.997em>");
       editStory0(p, [&](Json& s) {
         // The added line has plain letters only, so its size in bytes is its length in
         // characters: 46. Léon moves from 18 to 64 and PLOC from 26 to 72.
         s["words"][0]["pos"] = ContentPack::kLeonPos + int(above.size());
         s["words"][1]["pos"] = ContentPack::kPlocPos + int(above.size());
       });
     },
     "json/0.json", "word 0 \"Léon\": its bubble covers"},
    // The read-along brings the sentence it reads near the top of the text's window: one of fourteen lines
    // fits on a phone, not on the shorter 3:4 tablet, where its end would be read below the screen.
    {"SentenceTallerThanATabletShows",
     [](const ContentPack& p) {
       std::string list = "Dans son sac il y avait";
       for (const char* thing : {"une pomme", "une poire", "un caillou", "une plume", "un bouton",
                                 "une bille", "un ruban", "une clé", "un coquillage", "une noix"})
         list += std::string(",\n") + thing;
       // No full stop comes before the end, so the ten things, each on a new line, make a single
       // sentence. The last span, which appendToStory widens to hold it, already has the filler's
       // eight closing words, so the read-along has to show both.
       appendToStory(p, 0, list + " et une orange.");
     },
     "json/0.json", "units tall, more than the read-along shows of it at 768x1024 (939)"},
    {"BubblePastTheSheet",
     [](const ContentPack& p) { editStory0(p, [](Json& s) { s["words"][1]["localX"] = 700; }); },
     "json/0.json",
     "word 1 \"PLOC\": its bubble runs past the sheet at 540x960, 540x1260, 768x1024, 1080x1920"},
    {"BubblesOnEachOther",
     [](const ContentPack& p) {
       editStory0(p, [](Json& s) {
         // Word 1 becomes a second Léon at the same position. Its offset is then moved from 66.3
         // to 90, far less than a bubble's width, so the two bubbles overlap without being the
         // same.
         s["words"][1] = s["words"][0];
         s["words"][1]["localX"] = 90;
       });
     },
     "json/0.json", "word 0 \"Léon\": its bubble overlaps the one of word 1 \"Léon\""},
    {"SoundLabelBroken",
     [](const ContentPack& p) {
       editText0(p, "PLOC</pad>", "PLOC\nPLOC</pad>");
       // The label changes with the text so that the two still match at position 26; the line
       // break is then what is wrong.
       editStory0(p, [](Json& s) { s["words"][1]["label"] = "PLOC\nPLOC"; });
     },
     "json/0.json", "word 1 \"PLOC\nPLOC\": the label breaks across lines 0 and 1"},
    {"LineStartsWithPunctuation",
     [](const ContentPack& p) { editText0(p, "PLOC</pad>.", "PLOC</pad>\n ! dit-il."); }, "json/0.json",
     "line 1 starts with \"!\""},
    {"LineStartsWithAStrandedPiece",
     [](const ContentPack& p) { editText0(p, "PLOC</pad>.", "PLOC</pad>. Où va-\nt-il ?"); }, "json/0.json",
     "starts with \"t-il\" (a hyphenated form"},
    {"LineStartsWithAStrandedPronoun",
     [](const ContentPack& p) { editText0(p, "PLOC</pad>.", "PLOC</pad>. « Oui », dit-\nELLE, ravie."); },
     "json/0.json", "starts with \"ELLE,"},
    {"LineEndsWithAnOpeningQuote",
     [](const ContentPack& p) { editText0(p, "PLOC</pad>.", "PLOC</pad>. «\nOui »"); }, "json/0.json",
     "line 0 ends with \"«\""},
    {"WordPosPastTheEnd",
     [](const ContentPack& p) { editStory0(p, [](Json& s) { s["words"][0]["pos"] = 5000; }); }, "json/0.json",
     "outside the laid-out text"},
    {"WordHeadOutOfRange",
     [](const ContentPack& p) { editStory0(p, [](Json& s) { s["words"][0]["head"] = 10; }); }, "json/0.json",
     "head 10 names no head picture"},
    {"WordEffectMissing",
     [](const ContentPack& p) { editStory0(p, [](Json& s) { s["words"][1]["actionID"] = "boum"; }); },
     "json/0.json", "names a missing effect sounds/fx/boum.mp3"},
    {"WordEffectClimbsOut",
     [](const ContentPack& p) {
       // Joined to the effects folder, this would lead to a sound the pack does have. It has to be
       // refused for its form, not because a file is missing.
       editStory0(p, [](Json& s) { s["words"][1]["actionID"] = "../ui/bigbutton"; });
     },
     "json/0.json", "names no effect file"},
    {"BlobEffectMissing",
     [](const ContentPack& p) { editStory0(p, [](Json& s) { s["bubbles"][0]["actionID"] = 8; }); },
     "json/0.json", "actionID 8 names a missing effect"},
    {"BlobRatioUndefined",
     [](const ContentPack& p) { editStory0(p, [](Json& s) { s["bubbles"][0]["y1"] = 0; }); }, "json/0.json",
     "y1 is 0"},
    {"StoryWithoutBubbles", [](const ContentPack& p) { editStory0(p, [](Json& s) { s.erase("bubbles"); }); },
     "json/0.json", "has no \"bubbles\" array"},
    {"StoryNotJson", [](const ContentPack& p) { p.write("json/3.json", "{\"titre\": \"Trois\", "); },
     "json/3.json", "is not JSON"},
    {"StoryCopied", [](const ContentPack& p) { p.copy(p.dir() + "/json/12.json", "json/13.json"); },
     "json/13.json", "shares 100 % of its five-word sequences with json/12.json"},
    {"StoryCopiedWithAnotherHero",
     // The same story told of Zoé instead of Léon is still the same story.
     [](const ContentPack& p) {
       p.copy(p.dir() + "/json/12.json", "json/13.json");
       p.editJson("json/13.json", [](Json& s) {
         std::string texte = s["texte"];
         // The 5 counts bytes: "Léon" takes five in UTF-8, and four would leave its last letter
         // behind "Zoé".
         s["texte"] = texte.replace(texte.find("Léon"), 5, "Zoé");
         s["words"][0]["label"] = "Zoé";
         s["words"][0]["head"] = 1;
       });
     },
     "json/13.json", "shares 100 % of its five-word sequences with json/12.json"},
    {"SentenceInTwoStories",
     // Told of the same hero or not, a sentence is one story's own; its hero's name does not count as a word.
     [](const ContentPack& p) {
       // Both stories get the same sentence, and the later one is reported with the earlier named
       // as its source. The dot in the message stands where the hero's name was.
       for (int story : {0, 5}) appendToStory(p, story, "Léon regarde la lune se lever.");
     },
     "json/5.json", "repeats the sentence \"· regarde la lune se lever\" of json/0.json"},
    {"SentenceInTwoStoriesWithoutItsSoundWord",
     // Every story opens on "Il était une fois Léon et PLOC.", which is not a repeat while PLOC is its sound
     // word; a story whose sound word sits elsewhere repeats it.
     [](const ContentPack& p) {
       for (const char* story : {"json/4.json", "json/6.json"})
         p.editJson(story, [](Json& s) { s["words"][1]["pos"] = ContentPack::kPlocPos + 60; });
     },
     "json/6.json", "repeats the sentence \"il était une fois · et ploc\" of json/4.json"},
    {"FormulaInFourStories",
     [](const ContentPack& p) {
       // Stories 0 to 3 are four, one more than a formula may have. The report falls on the last
       // of them and lists them all.
       for (int story = 0; story < 4; ++story) appendToStory(p, story, "Léon réfléchit.");
     },
     "json/3.json",
     "uses \"· réfléchit\", a formula 4 stories use (json/0.json, json/1.json, json/2.json, "
     "json/3.json), more than 3"},
    {"StoryWithDeLe",
     [](const ContentPack& p) {
       editStory0(p, [](Json& s) { s["texte"] = s["texte"].get<std::string>() + " Il parle de le chat."; });
     },
     "json/0.json", "\"de le\" lacks its contraction: write \"du\""},
    {"StoryWithoutElision",
     [](const ContentPack& p) {
       editStory0(p, [](Json& s) { s["texte"] = s["texte"].get<std::string>() + " Le livre de Hugo."; });
     },
     "json/0.json", "\"de Hugo\" lacks its elision: write \"d’Hugo\""},
    {"TitleWithoutElision",
     [](const ContentPack& p) { editStory0(p, [](Json& s) { s["titre"] = "Le chapeau de Oscar"; }); },
     "json/0.json", "title: \"de Oscar\" lacks its elision"},
    {"StoryTooShort",
     [](const ContentPack& p) { editStory0(p, [](Json& s) { s["texte"] = ContentPack::kTexte; }); },
     "json/0.json", "words, outside 180..260"},
    {"StoryWithoutSoundWord",
     [](const ContentPack& p) { editStory0(p, [](Json& s) { s["words"].erase(1); }); }, "json/0.json",
     "has 0 sound words, not 1..3"},
    {"MissingPair",
     [](const ContentPack& p) {
       p.editJson("json/titles.json", [](Json& t) {
         for (auto& title : t["titres"])
           if (title["id"] == "3_7") title["id"] = "3_3";
       });
     },
     "json/titles.json", "no title for the pair 3_7"},
    {"PairTwice",
     [](const ContentPack& p) {
       p.editJson("json/titles.json", [](Json& t) {
         for (auto& title : t["titres"])
           if (title["id"] == "2_6") title["id"] = "5_2";
       });
     },
     "json/titles.json", "a second title for 2_5"},
    {"AssetIdOutOfPlace",
     [](const ContentPack& p) {
       // Titles are looked up by position, so the entry at index 4 must carry assetid 4.
       p.editJson("json/titles.json", [](Json& t) { t["titres"][4]["assetid"] = 40; });
     },
     "json/titles.json", "assetid 40 differs from its position 4"},
    {"CharacterOutOfRange",
     [](const ContentPack& p) {
       p.editJson("json/titles.json", [](Json& t) { t["titres"][0]["id"] = "12"; });
     },
     "json/titles.json", "neither a character nor a pair"},
    {"UnreadableAtlas", [](const ContentPack& p) { p.write("textures/2/2-0.json", "\x89PNG not an atlas"); },
     "textures/2/2-0.json", "is not JSON"},
    {"AtlasWithoutMeta",
     [](const ContentPack& p) { p.editJson("textures/2/2-0.json", [](Json& a) { a.erase("meta"); }); },
     "textures/2/2-0.json", "no \"meta\""},
    {"AtlasImageMissing", [](const ContentPack& p) { p.remove("textures/4/4-0.png"); }, "textures/4/4-0.json",
     "atlas image \"4-0.png\" is missing"},
    {"AtlasSizeWrong",
     [](const ContentPack& p) {
       p.editJson("textures/4/4-0.json", [](Json& a) { a["meta"]["size"]["w"] = 64; });
     },
     "textures/4/4-0.json", "differs from the image's 32x16"},
    {"RotatedFrameOutsideAtlas",
     // Rotated, the 8x6 sprite takes 6 columns and 8 rows: from row 9 it passes the 16 rows of the atlas.
     [](const ContentPack& p) {
       p.editJson("textures/4/4-0.json", [](Json& a) { a["frames"]["4_2.png"]["frame"]["y"] = 9; });
     },
     "textures/4/4-0.json", "frame \"4_2.png\" lies outside the atlas image"},
    {"FrameMissingFromAtlases",
     [](const ContentPack& p) {
       // The table now promises four frames, numbered 0 to 3, while the atlas still has three.
       p.editJson("textures/texturePackerData.json",
                  [](Json& t) { t["texturePackerData"][6]["animationSize"] = ContentPack::kFrames + 1; });
     },
     "textures/6/6-0.json", "frame 6_3.png is in none of the 1 atlases of target 6"},
    {"AnimationSizeDamaged",
     [](const ContentPack& p) {
       // More than a signed 32-bit number holds, so the row also covers a value that would change
       // if it were narrowed before the range check.
       p.editJson("textures/texturePackerData.json",
                  [](Json& t) { t["texturePackerData"][8]["animationSize"] = 4000000000LL; });
     },
     "textures/texturePackerData.json", "entry 8: animationSize must be 1..10000"},
    {"SecondAtlasMissing",
     [](const ContentPack& p) {
       // Two atlases are numbered 0 and 1, and the fixture writes number 0 alone.
       p.editJson("textures/texturePackerData.json",
                  [](Json& t) { t["texturePackerData"][1]["jsonCount"] = 2; });
     },
     "textures/1/1-1.json", "missing or unreadable"},
    {"FontTableWithoutBariol",
     [](const ContentPack& p) {
       p.editJson("fonts/fonts.json", [](Json& f) { f["fonts"].erase(f["fonts"].begin()); });
     },
     "fonts/fonts.json", "no font named \"Bariol_Regular SDF\""},
    {"SettingsWithLocalFile",
     [](const ContentPack& p) {
       p.editJson("settings.json", [](Json& s) { s["pdfUrl"] = "file:///etc/passwd"; });
     },
     "settings.json", "\"pdfUrl\" is not a web address"},
    {"SettingsWithoutShop",
     [](const ContentPack& p) { p.editJson("settings.json", [](Json& s) { s.erase("siteUrl"); }); },
     "settings.json", "\"siteUrl\" is not a web address"},
    {"SettingsShopWithoutHost",
     [](const ContentPack& p) { p.editJson("settings.json", [](Json& s) { s["siteUrl"] = "https://"; }); },
     "settings.json", "\"siteUrl\" is not a web address"},
    {"SettingsDocumentWithALineFeed",
     [](const ContentPack& p) {
       // The address is sound up to the line feed, so a check of its beginning alone would let it
       // through.
       p.editJson("settings.json", [](Json& s) { s["pdfUrl"] = "https://example.org/a\n--x"; });
     },
     "settings.json", "\"pdfUrl\" is not a web address"},
    {"SettingsCollectorLocalFile",
     [](const ContentPack& p) {
       p.editJson("settings.json", [](Json& s) { s["analytics"]["collector"] = "file:///tmp/hits"; });
     },
     "settings.json", "\"analytics.collector\" is not empty nor a web address"},
    {"NarrationCutShort",
     [](const ContentPack& p) {
       // The file decodes but lasts far less than the length it was made with (a narration cut short).
       p.editJson("sounds/histoires/lengths.json", [](Json& l) { l["4"] = 20.0; });
     },
     "sounds/histoires/4.mp3", "instead of the 20", Breakage::Audio},
    {"NarrationLengthsMissing", [](const ContentPack& p) { p.remove("sounds/histoires/lengths.json"); },
     "sounds/histoires/lengths.json", "missing", Breakage::Audio},
    {"Mp3NotAudio", [](const ContentPack& p) { p.write("sounds/fx/ploc.mp3", std::string(3000, 'x')); },
     "sounds/fx/ploc.mp3", "does not decode", Breakage::Audio},
    {"Mp3Empty", [](const ContentPack& p) { p.write("sounds/home.mp3", ""); }, "sounds/home.mp3",
     "does not decode", Breakage::Audio},
    {"FlatTarget", [](const ContentPack& p) { p.copy(contentFixture("flat.jpg"), "5.jpg"); }, "5.jpg",
     "weak image target: only 0 strong corners", Breakage::Targets},
    {"RepeatingTarget", [](const ContentPack& p) { p.copy(contentFixture("checker.jpg"), "5.jpg"); }, "5.jpg",
     "a repeating pattern", Breakage::Targets},
    {"TwinTargets", [](const ContentPack& p) { p.copy(contentFixture("target2.jpg"), "6.jpg"); }, "6.jpg",
     "looks too much like 2.jpg", Breakage::Targets},
    {"IconMissing", [](const ContentPack& p) { p.remove("icons/storywall-64.png"); },
     "icons/storywall-64.png", "missing"},
    {"IconWrongSize",
     [](const ContentPack& p) { p.copy(p.dir() + "/icons/storywall-256.png", "icons/storywall-64.png"); },
     "icons/storywall-64.png", "is 256x256, not 64x64"},
    {"TargetNotJpeg",
     [](const ContentPack& p) {
       // A sound picture, 4x4 with 4 bytes a pixel, but a PNG under a .jpg name: the contents are
       // what is checked.
       std::vector<uint8_t> rgba(64, 255);
       auto png = image::encodePng(4, 4, rgba);
       p.write("5.jpg", std::string(png.begin(), png.end()));
     },
     "5.jpg", "is not a JPEG picture", Breakage::Targets},
    // Files the application decodes: each one damaged is reported on that file.
    {"CharacterPictureCutShort",
     [](const ContentPack& p) {
       // The signature and the header chunk take 33 bytes, so 40 keeps the picture's size readable
       // and cuts off its pixels. A check that reads the header alone would accept it.
       p.write("textures/characters/3.png", head(p, "textures/characters/3.png", 40));
     },
     "textures/characters/3.png", "does not decode as a picture"},
    {"CharacterPictureClaimingAHugeSize",
     [](const ContentPack& p) { p.write("textures/characters/4.png", pngClaiming(20000, 20000)); },
     "textures/characters/4.png", "20000x20000, over the size limit"},
    {"BackgroundCutShort",
     [](const ContentPack& p) {
       p.write("textures/ui/choice/background.png", head(p, "textures/ui/choice/background.png", 50));
     },
     "textures/ui/choice/background.png", "not a picture"},
    {"BackgroundClaimingAHugeSize",
     [](const ContentPack& p) { p.write("textures/ui/choice/background.png", pngClaiming(20000, 20000)); },
     "textures/ui/choice/background.png", "not a picture"},
    {"HomeVideoGarbage", [](const ContentPack& p) { p.write("video/home.mp4", std::string(5000, 'x')); },
     "video/home.mp4", "does not open as a video"},
    {"HomeVideoCutShort",
     [](const ContentPack& p) {
       // Half the file still opens as a video, unlike the garbage of the row before, so the damage
       // shows only when its frames are read.
       p.write("video/home.mp4", head(p, "video/home.mp4", whole(p, "video/home.mp4").size() / 2));
     },
     "video/home.mp4", "is damaged: its frames stop at"},
    {"FontCutShort", [](const ContentPack& p) { p.write("fonts/q.ttf", head(p, "fonts/q.ttf", 40000)); },
     "fonts/q.ttf", "is a damaged font: cut short: table"},
    {"FontBitFlipped",
     [](const ContentPack& p) {
       std::string font = whole(p, "fonts/q.ttf");
       // Flips one bit and keeps the file's size, so comparing lengths cannot find it.
       font[font.size() / 2] = char(font[font.size() / 2] ^ 0x10);
       p.write("fonts/q.ttf", font);
     },
     "fonts/q.ttf", "is a damaged font: table"},
    {"StoryOfAHundredThousandWords",
     [](const ContentPack& p) {
       editStory0(p, [](Json& s) {
         std::string text;
         // "mot " is four bytes, which makes the 400000 in the message.
         for (int i = 0; i < 100000; ++i) text += "mot ";
         s["texte"] = text;
       });
     },
     "json/0.json", "holds 400000 bytes of text, more than 65536: the reading page refuses it"},
    {"StoryOfTenThousandBubbles",
     [](const ContentPack& p) {
       editStory0(p, [](Json& s) {
         Json words = Json::array();
         // The copies go into a separate array, so the story's own list is not changed while it is
         // read.
         for (int i = 0; i < 10000; ++i) words.push_back(s["words"][0]);
         s["words"] = words;
       });
     },
     "json/0.json", "holds 10000 words, more than 200"},
    {"TitleListOfAHundredThousand",
     [](const ContentPack& p) { p.writeJson("json/titles.json", titleList(100000)); }, "json/titles.json",
     "too large ("},
    {"TitleListOverTheCount", [](const ContentPack& p) { p.writeJson("json/titles.json", titleList(1001)); },
     "json/titles.json", "titres: 1001 titles, more than 1000: the pages refuse the list"},
    {"TitleHuge",
     [](const ContentPack& p) {
       p.editJson("json/titles.json", [](Json& t) { t["titres"][5]["text"] = std::string(5000, 'a'); });
     },
     "json/titles.json", "titres[5].text: 5000 bytes, more than 400"},
    {"TitleOfTheWrongType",
     [](const ContentPack& p) {
       // The text "3" is the right number for this position, so its type is the one thing wrong
       // with it.
       p.editJson("json/titles.json", [](Json& t) { t["titres"][3]["assetid"] = "3"; });
     },
     "json/titles.json", "titres[3].assetid is a text, not a number"},
    // Without decoding the sounds (--quick): a narration cut to a fraction of the length it was made with.
    {"NarrationCutShortQuick",
     [](const ContentPack& p) { p.write("sounds/histoires/9.mp3", head(p, "sounds/histoires/9.mp3", 1024)); },
     "sounds/histoires/9.mp3", "it was made with (cut short?)"},
    {"NarrationBitFlippedQuick",
     [](const ContentPack& p) {
       std::string mp3 = whole(p, "sounds/histoires/5.mp3");
       // The length stays what it was and nothing is decoded in this row, so the recorded checksum
       // is what gives the change away.
       mp3[mp3.size() * 2 / 3] = char(mp3[mp3.size() * 2 / 3] ^ 0x08);
       p.write("sounds/histoires/5.mp3", mp3);
     },
     "sounds/histoires/5.mp3", "is damaged: its bytes are not those it was made with"},
    {"Mp3FrameHeaderFlipped",
     [](const ContentPack& p) { p.write("sounds/fx/grrr.mp3", headerFlipped(p, "sounds/fx/grrr.mp3")); },
     "sounds/fx/grrr.mp3", "is damaged: a broken frame header at byte", Breakage::Audio},
    {"TimingMissingForAMadeNarration",
     [](const ContentPack& p) { p.remove("sounds/histoires/7.timing.json"); },
     "sounds/histoires/7.timing.json", "missing (the read-along timings"},
    {"TimingNotAnArray",
     [](const ContentPack& p) {
       p.writeJson("sounds/histoires/7.timing.json", {{"start", 0}});
     },
     "sounds/histoires/7.timing.json", "is not a JSON array of sentence spans"},
    {"TimingSpansOverlapInTime",
     [](const ContentPack& p) {
       p.editJson("sounds/histoires/7.timing.json",
                  [](Json& t) { t[1]["start"] = t[0]["end"].get<double>() - 0.01; });
     },
     "sounds/histoires/7.timing.json", "span 1: the time span"},
    {"TimingSpansOverlapInText",
     [](const ContentPack& p) {
       // Span 0 holds the characters up to 31, so starting at 30 takes the full stop a second
       // time.
       p.editJson("sounds/histoires/7.timing.json", [](Json& t) { t[1]["from"] = 30; });
     },
     "sounds/histoires/7.timing.json", "span 1: the characters 30.."},
    {"TimingPastTheNarration",
     [](const ContentPack& p) {
       p.editJson("sounds/histoires/7.timing.json", [](Json& t) { t[1]["end"] = 999.0; });
     },
     "sounds/histoires/7.timing.json", "span 1: ends at 999.000 s, after the narration"},
    {"TimingPastTheText",
     [](const ContentPack& p) {
       p.editJson("sounds/histoires/7.timing.json", [](Json& t) { t[1]["to"] = 5000; });
     },
     "sounds/histoires/7.timing.json", "span 1: reaches character 5000"},
    {"TimingSpanCutsAWord",
     [](const ContentPack& p) {
       // PLOC takes 26 to 30, and an end at 29 leaves its last letter outside.
       p.editJson("sounds/histoires/7.timing.json", [](Json& t) { t[0]["to"] = 29; });
     },
     "sounds/histoires/7.timing.json", "span 0: the characters 0..29 start or end inside a word"},
    {"TimingLeavesASentenceOut",
     [](const ContentPack& p) { p.editJson("sounds/histoires/7.timing.json", [](Json& t) { t.erase(1); }); },
     "sounds/histoires/7.timing.json", "(\"Fin de l’histoire."},
    {"WordSpansOutOfOrder",
     [](const ContentPack& p) {
       p.editJson("sounds/histoires/7.timing.json",
                  [](Json& t) { std::swap(t[0]["words"][1], t[0]["words"][2]); });
     },
     "sounds/histoires/7.timing.json", "span 0, word 2: the characters 3..8 are out of order"},
    {"WordSpanBeforeItsSentence",
     [](const ContentPack& p) {
       p.editJson("sounds/histoires/7.timing.json", [](Json& t) { t[0]["words"][0]["start"] = 0.0; });
     },
     "sounds/histoires/7.timing.json", "span 0, word 0: the time span 0.000.."},
    {"WordSpanStartsBeforeTheWordBeforeEnds",
     [](const ContentPack& p) {
       p.editJson("sounds/histoires/7.timing.json", [](Json& t) {
         // Word 3 still starts after word 2 starts, but before it ends. Comparing the starts alone
         // would not find this.
         t[0]["words"][3]["start"] = t[0]["words"][2]["start"].get<double>() + 0.001;
       });
     },
     "sounds/histoires/7.timing.json", "span 0, word 3: starts at"},
    {"WordSpanCutsAWord",
     [](const ContentPack& p) {
       // "était" runs from 3 to 8; ending at 6 stops after its third letter.
       p.editJson("sounds/histoires/7.timing.json", [](Json& t) { t[0]["words"][1]["to"] = 6; });
     },
     "sounds/histoires/7.timing.json", "span 0, word 1: the characters 3..6 start or end inside a word"},
    {"WordSpanOverTwoWords",
     [](const ContentPack& p) {
       p.editJson("sounds/histoires/7.timing.json", [](Json& t) {
         // The first span grows over "Il était" and the second is erased, so the two do not
         // overlap and the span over two words is what remains to report.
         t[0]["words"][0]["to"] = 8;
         t[0]["words"].erase(1);
       });
     },
     "sounds/histoires/7.timing.json", "span 0, word 0: the characters 0..8 are not one word"},
    {"AWordWithoutItsSpan",
     [](const ContentPack& p) {
       p.editJson("sounds/histoires/7.timing.json", [](Json& t) { t[0]["words"].erase(3); });
     },
     "sounds/histoires/7.timing.json", "span 0: the word \"fois\" has 0 word spans"},
    {"WordsNotAnArray",
     [](const ContentPack& p) {
       p.editJson("sounds/histoires/7.timing.json", [](Json& t) { t[0]["words"] = "Il"; });
     },
     "sounds/histoires/7.timing.json", "span 0: \"words\" is not an array"},
    // The narration of story 7 read its sound word (PLOC) aloud as a word: it placed no sound.
    {"NarrationReadsASoundWordAsText",
     [](const ContentPack& p) {
       p.editJson("sounds/histoires/voice.json", [](Json& v) { v["stories"]["7"]["soundWords"] = 0; });
     },
     "sounds/histoires/voice.json", "story 7: its narration places 0 sound words as sounds, its text has 1"},
    {"NarrationSoundWordsUnrecorded",
     [](const ContentPack& p) {
       // A missing count is reported in its own words, apart from a count of zero as in the row
       // above.
       p.editJson("sounds/histoires/voice.json", [](Json& v) { v["stories"]["7"].erase("soundWords"); });
     },
     "sounds/histoires/voice.json", "story 7: does not say how many sound words"},
};

// The function names each test after its row in place of a bare index, so one breakage can be
// picked with a test filter and keeps its name when rows are added.
INSTANTIATE_TEST_SUITE_P(Table, BrokenPack, ::testing::ValuesIn(kBreakages),
                         [](const ::testing::TestParamInfo<Breakage>& info) { return info.param.name; });

// The plot devices of a story bible: none in more stories than it allows, the bible read from a file beside
// the pack as the pipeline keeps it.
TEST(ContentValidator, APlotDeviceIsLimitedToTheStoriesTheBibleAllows) {
  // A device is met when a sentence has a word from each group: here the hero's own object, put in
  // place of {objet}, and a word starting with "donn" or "offr". The heroes are in the order of
  // the characters, so Léon has the drum and Zoé the pot.
  const char* kBible = R"({"heros": [{"objet": {"cle": "tambour"}}, {"objet": {"cle": "pot"}}],
    "ressorts": [{"id": "objet-donne", "dit": "un héros donne son objet", "max": 2,
                  "mots": [["{objet}"], ["donn", "offr"]]}]})";
  // Each call builds its own pack, so the stories changed by one do not count in the next. The
  // report is returned by value and still reads after the pack's folder is gone. At most three
  // stories can be asked for, the length of the two arrays.
  auto run = [&](int stories, const char* bible) {
    ContentPack pack;
    // Léon's stories: 0, then 0_1 and 0_2.
    const int kLeon[] = {0, 10, 11};
    // Three wordings, with the object before or after the verb and two different verbs, so the
    // match cannot rest on one fixed phrase.
    const char* kGiving[] = {"Il lui donne son tambour.", "Le tambour, il le donne au singe.",
                             "Elle offre vite son tambour au chat."};
    for (int k = 0; k < stories; ++k) appendToStory(pack, kLeon[k], kGiving[k]);
    // Zoé's own story gives a drum away: not the object of its hero.
    appendToStory(pack, 1, "Zoé donne un tambour.");
    pack.write("bible.json", bible);
    ValidateOptions options;
    options.audio = options.targets = false;
    options.bible = pack.dir() + "/bible.json";
    return validatePack(pack.dir(), options);
  };
  // Two is just what the bible allows. The second call is made only if the check fails, because
  // GoogleTest evaluates the message after a failure.
  EXPECT_TRUE(run(2, kBible).ok()) << run(2, kBible).text();
  const Report three = run(3, kBible);
  // The stories that use the device are listed in order, and the report falls on the last, the one
  // that goes over the limit.
  EXPECT_TRUE(
      three.has("uses the plot device \"objet-donne\" (un héros donne son objet), as 3 stories do "
                "(json/0.json, json/10.json, json/11.json): the story bible allows 2",
                "json/11.json"))
      << three.text();
  // A bible that does not read is named, and the devices go unchecked.
  ContentPack pack;
  // This is valid JSON, but "heros" is a number instead of a list, so it parses and still has to
  // be refused for its shape.
  pack.write("bible.json", "{\"heros\": 3}");
  ValidateOptions options;
  options.audio = options.targets = false;
  options.bible = pack.dir() + "/bible.json";
  // The bible is named by the path given in the options, not relative to the pack, since it is no
  // part of the pack's own files.
  EXPECT_TRUE(validatePack(pack.dir(), options).has("is not a story bible", pack.dir() + "/bible.json"));
  options.bible = pack.dir() + "/none.json";
  EXPECT_TRUE(validatePack(pack.dir(), options).has("missing or unreadable", pack.dir() + "/none.json"));
}

TEST(ContentValidator, ARecordedNarrationMayGoWithoutTimings) {
  ContentPack pack;
  // A recorded narration is not in lengths.json: its timings are optional.
  pack.editJson("sounds/histoires/lengths.json", [](Json& l) { l.erase("7"); });
  // Both steps are needed: while story 7 is in lengths.json its narration counts as made by the
  // pipeline, and a missing timing file is an error.
  pack.remove("sounds/histoires/7.timing.json");
  Report report = validatePack(pack.dir());
  EXPECT_TRUE(report.ok()) << report.text();
}

// A pack whose every file is a link into another folder (as a package manager may install it) reads as the
// application reads it: through the links.
TEST(ContentValidator, APackOfLinksIsSound) {
  ContentPack pack;
  namespace fs = std::filesystem;
  // The store lies beside the pack's folder, not in it. It is under the same parent, so the files
  // can be renamed into it without being copied.
  const fs::path root = pack.dir(), store = root.string() + "_store";
  fs::remove_all(store);
  // The list is complete before anything moves: a directory walk may or may not see entries that
  // are added or removed while it runs.
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files.push_back(e.path());
  for (const fs::path& f : files) {
    // The path below the root is kept, so json/0.json in the pack becomes a link to json/0.json in
    // the store.
    const fs::path target = store / f.lexically_relative(root);
    fs::create_directories(target.parent_path());
    fs::rename(f, target);
    fs::create_symlink(target, f);
  }
  Report report = validatePack(pack.dir());
  // The pack's destructor deletes the links but does not follow them, so the store has to be
  // removed here, once validatePack has read through it.
  fs::remove_all(store);
  EXPECT_TRUE(report.ok()) << report.text();
}

TEST(ContentValidator, APairMayBeWrittenInEitherOrder) {
  ContentPack pack;
  pack.editJson("json/titles.json", [](Json& t) {
    for (auto& title : t["titres"])
      if (title["id"] == "3_7") title["id"] = "7_3";
  });
  Report report;
  // Checks the titles alone. Rows for a missing or doubled pair show what a wrong reading of 7_3
  // would give: 3_7 missing.
  checkTitles(Pack(pack.dir()), report);
  EXPECT_TRUE(report.ok()) << report.text();
}

TEST(ContentValidator, AWordWithoutHeadKeyShowsNone) {
  ContentPack pack;
  // Without its head, Léon keeps only its bubble's room.
  editText0(pack, "<pad=0.655em 1.002em 0.655em 2.008em>", "<pad=0.655em 1.002em 0.655em 1.002em>");
  // Leaving the key out must mean the same as -1, which the fixture writes for PLOC. The pad was
  // narrowed above because room kept for a head that is not drawn would itself be reported.
  editStory0(pack, [](Json& s) { s["words"][0].erase("head"); });
  Report report;
  checkStory(Pack(pack.dir()), 0, {}, report);
  EXPECT_TRUE(report.ok()) << report.text();
}

// storywall-tool content ARGS with `input` on its standard input; its standard output in `out`.
int runContentTool(std::vector<std::string> args, const std::string& input, std::string& out) {
  // The arguments are taken by value so that the command's name can be put in front of them.
  args.insert(args.begin(), "content");
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so args must not grow or change once they are
  // taken.
  for (auto& a : args) argv.push_back(a.data());
  std::istringstream in(input);
  // The tool reads std::cin, which takes its characters from the local stream until the old buffer
  // is put back. That has to happen before this function returns, or std::cin would be left with a
  // buffer that no longer exists.
  std::streambuf* saved = std::cin.rdbuf(in.rdbuf());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  int rc = contentToolMain(int(argv.size()), argv.data());
  // Both captures are closed, though the error output is dropped: GoogleTest allows one capture of
  // each stream at a time, and the next call would abort.
  out = ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
  std::cin.rdbuf(saved);
  return rc;
}

// The pipeline asks for the words and French faults of all its stories in one call.
TEST(ContentTool, CountsTheWordsAndFindsTheFrenchFaultsOfABatchOfTexts) {
  auto run = [](const std::string& input, std::string& out) { return runContentTool({"texts"}, input, out); };
  std::string out;
  // A text without faults, one with a fault and an empty one. Each gets an answer at its own
  // index, so the pipeline can match answers to stories by position.
  ASSERT_EQ(run(R"(["L’eau de la mer, peut-être.", "Il parle de le chat.", ""])", out), 0);
  Json answer = Json::parse(out);
  // The answer carries the limits on a story's length, so the pipeline need not keep its own copy
  // of them.
  EXPECT_EQ(answer["storyWords"], Json::array({kMinStoryWords, kMaxStoryWords}));
  const Json& got = answer["texts"];
  // Stops the test here if the size is wrong, since the lines below index into the array.
  ASSERT_EQ(got.size(), 3u) << out;
  // "L’eau" and "peut-être" count as one word each: an apostrophe or a hyphen does not split a
  // word.
  EXPECT_EQ(got[0]["words"], 5);
  EXPECT_TRUE(got[0]["faults"].empty());
  EXPECT_EQ(got[1]["words"], 5);
  ASSERT_EQ(got[1]["faults"].size(), 1u);
  EXPECT_NE(got[1]["faults"][0].get<std::string>().find("write \"du\""), std::string::npos);
  EXPECT_EQ(got[2]["words"], 0);
  // No input at all, an object instead of an array, and an array holding something other than
  // text: each ends with exit code 1.
  for (const char* bad : {"", "{}", "[1]"}) EXPECT_EQ(run(bad, out), 1) << bad;
}

// The pipeline lays all its stories out in one call, as the reading page does: the room around each bubbled
// word fitted to its bubble, each word's index and bubble offset in that layout.
TEST(ContentTool, LaysABatchOfStoriesOutAsTheReadingPageDoes) {
  ContentPack pack;
  // The size and width given here have to match the 64 and 1300 used for the expected layout
  // below, or the offsets would differ.
  auto run = [&](const std::string& input, std::string& out) {
    return runContentTool(
        {"stories", "--assets", pack.dir(), "--font", "default", "--size", "64", "--width", "1300"}, input,
        out);
  };
  // "Zoé" (a head) twice in the text, the bubble on the second; "HOP" (no head) before a no-break space.
  const std::string texte =
      "Zoé dort. Puis <pad=0em 0em 0em 0em>Zoé</pad> chante <b><pad=0em 0em 0em 0em>HOP</pad></b>\u00a0!";
  // The offset counts characters without tags: "Zoé dort. Puis " is 15 long, and HOP comes 11
  // further on. It tells the second Zoé, the one with the bubble, from the first at 0.
  Json input = Json::array({{{"texte", texte},
                             {"words", Json::array({{{"label", "Zoé"}, {"head", 3}, {"offset", 15}},
                                                    {{"label", "HOP"}, {"head", -1}, {"offset", 26}}})}}});
  std::string out;
  ASSERT_EQ(run(input.dump(), out), 0) << out;
  Json got = Json::parse(out);
  ASSERT_EQ(got.size(), 1u);

  text::TextEngine engine;
  // Loads the same font table as the tool does, from the same pack; the callback fetches each font
  // file the table names.
  ASSERT_TRUE(engine.loadFontTable(*Pack(pack.dir()).read("fonts/fonts.json"),
                                   [&](const std::string& f) { return Pack(pack.dir()).read(f); }));
  std::vector<core::Word> words(2);
  words[0].label = "Zoé";
  words[0].head = 3;
  words[1].label = "HOP";
  // The expected text comes from the same fitting function the reading page's code offers, given
  // the width of a label and the font's line measures at size 64.
  const std::string fitted = core::story::fitBubbleRooms(
      texte, words, [&](const std::string& l) { return engine.advanceOf(l, "default", 64); },
      core::story::fontLines(engine, "default", 64));
  EXPECT_EQ(got[0]["texte"], fitted);
  // Both words were given empty pads, so none may be left once the rooms are fitted.
  EXPECT_EQ(fitted.find("<pad=0em"), std::string::npos) << fitted;
  text::TextStyle style;
  style.font = "default";
  style.size = 64;
  // The closing text is added after the fitting and before the layout. It has no bubble, but it
  // counts in the height and in the characters of the answer.
  auto laid = engine.layout(fitted + kStoryEnd, style, {0, 0, 1300, 0});
  EXPECT_EQ(got[0]["characters"].get<std::string>(),
            "Zoé dort. Puis Zoé chante HOP\u00a0!" + std::string(kStoryEnd));
  const int positions[] = {15, 26};
  for (size_t k = 0; k < 2; ++k) {
    float x = 0, y = 0;
    // Works out where the word's bubble belongs in this layout, as an x and y that the tool's
    // localX and localY must equal. It has to succeed first, or the comparison would be made with
    // zeros.
    ASSERT_TRUE(core::story::bubbleOffset(*laid, positions[k], words[k].label, x, y));
    EXPECT_EQ(got[0]["words"][k]["pos"], positions[k]);
    EXPECT_FLOAT_EQ(got[0]["words"][k]["localX"].get<float>(), x);
    EXPECT_FLOAT_EQ(got[0]["words"][k]["localY"].get<float>(), y);
  }
  // The height is compared within 0.02, more loosely than the offsets, which must agree to float
  // precision.
  EXPECT_NEAR(got[0]["height"].get<double>(), laid->bounds.height(), 0.02);

  // In turn: no input, an object instead of an array, a story without words, a word without its
  // head and offset, and a label that is not in the text at its offset.
  for (const char* bad :
       {"", "{}", "[{\"texte\": \"a\"}]", "[{\"texte\": \"a\", \"words\": [{\"label\": \"b\"}]}]",
        "[{\"texte\": \"a\", \"words\": [{\"label\": \"zz\", \"head\": 1, \"offset\": 0}]}]"})
    EXPECT_EQ(run(bad, out), 1) << bad;
}

TEST(ContentValidator, ToolExitsOneWithALinePerProblem) {
  ContentPack pack;
  pack.remove("sounds/ui/bigbutton.mp3");
  pack.remove("textures/ui/heads/3.png");
  std::string dir = pack.dir();
  // Two files are gone and the sounds are not decoded, so the problems to report are exactly the
  // two missing files.
  std::vector<std::string> args = {"content", "validate", "--quick", dir};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  ::testing::internal::CaptureStdout();
  int rc = contentToolMain(int(argv.size()), argv.data());
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find("sounds/ui/bigbutton.mp3: missing"), std::string::npos) << out;
  EXPECT_NE(out.find("textures/ui/heads/3.png: missing"), std::string::npos) << out;
  // One line per problem, after the line naming the narrations' voice.
  EXPECT_NE(out.find("content: narrations by test voice\n"), std::string::npos) << out;
  // Two problems and the voice's line make three. A larger count would mean that one missing file
  // was reported twice or that something else was wrong with the pack.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
}

TEST(ContentValidator, ToolRejectsUnknownArguments) {
  std::vector<std::string> args = {"content", "check"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  // Exit code 2 is for a call the tool does not understand; 1 is kept for content with problems,
  // so a script can tell the two apart.
  EXPECT_EQ(contentToolMain(int(argv.size()), argv.data()), 2);
}

}  // namespace
}  // namespace sw::content
