/*
 * Runs the content subcommands: argv[1] picks the mode, and the mode's function checks its own
 * arguments, does the work and returns the exit code. Results go to stdout and complaints to
 * stderr, with 0 for success, 1 for bad input or problems found and 2 for a usage error. The two
 * modes that read JSON from standard input build their whole answer before printing, so a refused
 * batch leaves stdout empty. Engine logging is a process-wide switch that validation and the word
 * listing turn off around their checks and back on afterwards.
 */
#include "content/content_tool.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "content/content_checks.h"
#include "content/story_text_checks.h"
#include "content/timing_checks.h"
#include "core/bubble_layout.h"
#include "core/french_elision.h"
#include "core/story_geometry.h"
#include "platform/engine/log.h"
#include "platform/json/json.h"
#include "platform/storage/storage.h"
#include "platform/text/rich_text.h"
#include "platform/text/text_engine.h"

namespace sw::content {

namespace {
// Returns the usage exit code, so that a caller can write `return usage();`. The text goes to
// stderr to keep it out of a pipeline's JSON.
int usage() {
  std::fprintf(
      stderr,
      "usage: storywall-tool content validate [--quick] [--scores] [--verbose] [--bible FILE] [DIR]\n"
      "       storywall-tool content words N [DIR]\n"
      "       storywall-tool content texts < TEXTS.json\n"
      "       storywall-tool content stories --assets DIR --font NAME --size N --width W < STORIES.json\n"
      "Checks a content folder the way the application reads it and prints one line per problem;\n"
      "exits 1 when there is any. DIR defaults to the application's own pack (%s).\n"
      "--quick skips decoding the MP3 files and scoring the target pictures; --scores prints every\n"
      "target's quality; --verbose keeps the engine's log lines; --bible checks the stories against\n"
      "the plot devices of a story bible (content/stories/bible.json).\n"
      "words N prints story N's sentences and words with their times in its narration.\n"
      "texts reads a JSON array of plain texts and prints {\"storyWords\": [MIN, MAX], \"texts\":\n"
      "[{\"words\": N, \"faults\": [...]}]}: the length a story must have, in words, and each text's word\n"
      "count and the contractions and elisions it lacks, as the checks count and find them (the content\n"
      "pipeline asks this for all its stories at once).\n"
      "stories reads a JSON array of {\"texte\", \"words\": [{\"label\", \"head\", \"offset\"}]} (offset: "
      "the\n"
      "label's first character in the text without its tags) and lays each out as the reading page does\n"
      "with the fonts of the pack in DIR: the room around each bubbled word fitted to its bubble, then\n"
      "{\"texte\", \"height\", \"characters\", \"words\": [{\"pos\", \"localX\", \"localY\"}]}.\n",
      storage::streamingAssetsPath().c_str());
  return 2;
}

int wordsMain(int argc, char** argv) {
  if (argc < 3 || argc > 4) return usage();
  char* end = nullptr;
  long id = std::strtol(argv[2], &end, 10);
  // An empty argument leaves `end` at the start and "12x" leaves it at the x, so both are refused.
  // The upper bound also catches the saturated result of an overflow and keeps the later cast to
  // int exact.
  if (end == argv[2] || *end != '\0' || id < 0 || id > 100000) return usage();
  std::string dir = argc == 4 ? argv[3] : storage::streamingAssetsPath();
  log::setStderr(false);
  std::string error;
  std::string text = storyWords(Pack(dir), int(id), error);
  log::setStderr(true);
  // An empty listing is the failure signal here; the reason is in `error`.
  if (text.empty()) {
    std::fprintf(stderr, "content: %s (in %s)\n", error.c_str(), dir.c_str());
    return 1;
  }
  std::fputs(text.c_str(), stdout);
  return 0;
}
int textsMain(int argc) {
  if (argc != 2) return usage();
  std::ostringstream in;
  in << std::cin.rdbuf();
  std::optional<Json> texts = parseJson(in.str(), "standard input");
  if (!texts || !texts->is_array()) {
    std::fprintf(stderr, "content texts: the input is not a JSON array of texts\n");
    return 1;
  }
  Json out = Json::array();
  for (const Json& t : *texts) {
    // One element that is not a string refuses the whole batch, since answers are matched to texts
    // by position alone.
    if (!t.is_string()) {
      std::fprintf(stderr, "content texts: the input is not a JSON array of texts\n");
      return 1;
    }
    // Counting and fault finding share this one character string. The storyWords called on it is
    // the overload for characters, not the one wordsMain calls with a Pack.
    const std::u32string chars = text::parseRichText(t.get<std::string>(), {}, false).characters;
    out.push_back({{"words", storyWords(chars).size()}, {"faults", core::frenchFaults(chars)}});
  }
  const Json answer = {{"storyWords", {kMinStoryWords, kMaxStoryWords}}, {"texts", std::move(out)}};
  std::printf("%s\n", answer.dump().c_str());
  return 0;
}
// The index in `laid` of the label that starts at `offset` of `plain` (the text without its tags): `offset`
// itself when the laid-out characters are the plain text's there, else the same occurrence of the label.
int laidIndex(const std::u32string& laid, const std::u32string& plain, const std::u32string& label,
              size_t offset) {
  if (laid.compare(offset, label.size(), label) == 0) return int(offset);
  // Counts the label's occurrences before `offset`, then walks as many in the laid-out text. In
  // "le roi et le chat" with label "le" and offset 10, the one at 0 is counted, so nth is 1 and
  // the second "le" of `laid` is taken. Both searches restart one character further on, so
  // overlapping matches count alike.
  size_t nth = 0;
  for (size_t at = plain.find(label); at != std::u32string::npos && at < offset;
       at = plain.find(label, at + 1))
    ++nth;
  size_t at = laid.find(label);
  for (; at != std::u32string::npos && nth > 0; --nth) at = laid.find(label, at + 1);
  // Too few occurrences in the laid-out text give -1, which storiesMain reports as a label not
  // found.
  return at == std::u32string::npos ? -1 : int(at);
}

// Rounds to hundredths, halves away from zero: 12.3456 becomes 12.35. The work is done in double
// because a float would print with stray digits in the JSON.
double round2(float v) { return std::round(double(v) * 100.0) / 100.0; }

int storiesMain(int argc, char** argv) {
  std::string assets;
  text::TextStyle style;
  float width = 0;
  // Options come in name and value pairs from argv[2] on. A trailing name without a value is not
  // visited here; it makes argc odd, which the check after the loop refuses.
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--assets") {
      assets = argv[i + 1];
    } else if (arg == "--font") {
      style.font = argv[i + 1];
    } else if (arg == "--size") {
      style.size = std::strtof(argv[i + 1], nullptr);
    } else if (arg == "--width") {
      width = std::strtof(argv[i + 1], nullptr);
    } else {
      return usage();
    }
  }
  // strtof gives 0 for text that is no number, and the negated comparisons refuse that as well as
  // NaN.
  if (argc % 2 != 0 || assets.empty() || !(style.size > 0) || !(width > 0)) return usage();
  text::TextEngine engine;
  const Pack pack(assets);
  // The font loader gets its files through Pack::read, so names in the font table obey the same
  // path and size rules as other content. The lambda holds `pack` by reference, so `pack` must
  // outlive its use.
  auto read = [&pack](const std::string& relative) { return pack.read(relative); };
  auto table = read("fonts/fonts.json");
  if (!table || !engine.loadFontTable(*table, read)) {
    std::fprintf(stderr, "content stories: no font could be loaded from %s\n", assets.c_str());
    return 1;
  }
  std::ostringstream in;
  in << std::cin.rdbuf();
  std::optional<Json> stories = parseJson(in.str(), "standard input", {64, 1 << 20});
  if (!stories || !stories->is_array()) {
    std::fprintf(stderr, "content stories: the input is not a JSON array of stories\n");
    return 1;
  }
  // Computed once, as the whole batch shares one font and size.
  const core::story::FontLines lines = core::story::fontLines(engine, style.font, style.size);
  // Labels are measured at the reference text size, not at --size.
  auto labelWidth = [&](const std::string& label) {
    return engine.advanceOf(label, style.font, core::story::kReferenceTextSize);
  };
  Json out = Json::array();
  for (const Json& story : *stories) {
    // Indexing a const JSON object by a key it lacks is undefined, so `contains` has to come
    // before the type tests.
    if (!story.is_object() || !story.contains("texte") || !story["texte"].is_string() ||
        !story.contains("words") || !story["words"].is_array()) {
      std::fprintf(stderr, "content stories: a story lacks its \"texte\" or its \"words\"\n");
      return 1;
    }
    std::vector<core::Word> words;
    // Runs parallel to `words`: offsets[k] belongs to words[k], so both must be filled together.
    std::vector<size_t> offsets;
    for (const Json& w : story["words"]) {
      // A missing key yields a null value, which fails its type test. The offset must be unsigned
      // because it becomes a size_t; head may be negative, as -1 stands for no head picture.
      if (!w.is_object() || !w.value("label", Json()).is_string() ||
          !w.value("head", Json()).is_number_integer() || !w.value("offset", Json()).is_number_unsigned()) {
        std::fprintf(stderr, "content stories: a word lacks its \"label\", \"head\" or \"offset\"\n");
        return 1;
      }
      core::Word word;
      word.label = w["label"].get<std::string>();
      word.head = w["head"].get<int>();
      words.push_back(word);
      offsets.push_back(w["offset"].get<size_t>());
    }
    const std::string texte = story["texte"].get<std::string>();
    const std::string fitted = core::story::fitBubbleRooms(texte, words, labelWidth, lines);
    // The story's ending is laid out with the fitted text and so counts among the characters, but
    // the "texte" of the answer is the fitted text without it.
    auto laid = engine.layout(fitted + std::string(kStoryEnd), style, {0, 0, width, 0});
    // Taken from the text as it came in, not the fitted one, because the caller's offsets refer to
    // it.
    const std::u32string plain = text::parseRichText(texte, {}).characters;
    std::u32string chars;
    for (const text::CharacterInfo& c : laid->characters) chars += c.character;
    Json placed = Json::array();
    for (size_t k = 0; k < words.size(); ++k) {
      const std::u32string label = text::parseRichText(words[k].label, {}, false).characters;
      const int pos = laidIndex(chars, plain, label, offsets[k]);
      float x = 0, y = 0;
      // The test on pos comes first so that bubbleOffset is not asked about index -1; on success
      // it fills x and y.
      if (pos < 0 || !core::story::bubbleOffset(*laid, pos, words[k].label, x, y)) {
        std::fprintf(stderr, "content stories: label %s not found in the laid-out text\n",
                     words[k].label.c_str());
        return 1;
      }
      placed.push_back({{"pos", pos}, {"localX", x}, {"localY", y}});
    }
    // The height is a difference of two rounded edges, which can differ from the rounded
    // difference: edges 10.004 and -0.004 give 10, not 10.01.
    out.push_back({{"texte", fitted},
                   {"height", round2(laid->bounds.yMax) - round2(laid->bounds.yMin)},
                   {"characters", text::toUtf8(chars)},
                   {"words", std::move(placed)}});
  }
  std::printf("%s\n", out.dump().c_str());
  return 0;
}
}  // namespace

int contentToolMain(int argc, char** argv) {
  // The argc tests guard argv[1], and modes other than validate leave before its options are read.
  if (argc >= 2 && std::strcmp(argv[1], "words") == 0) return wordsMain(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "texts") == 0) return textsMain(argc);
  if (argc >= 2 && std::strcmp(argv[1], "stories") == 0) return storiesMain(argc, argv);
  if (argc < 2 || std::strcmp(argv[1], "validate") != 0) return usage();
  // As the application finds it: $STORYWALL_ASSETS, the installed share/storywall/streaming, or the build's.
  std::string dir = storage::streamingAssetsPath();
  ValidateOptions options;
  bool verbose = false, haveDir = false, scores = false;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--quick") {
      options.audio = false;
      options.targets = false;
    } else if (arg == "--scores") {
      scores = true;
    } else if (arg == "--verbose") {
      verbose = true;
    } else if (arg == "--bible" && i + 1 < argc) {
      // Takes the file name along with the option. A final --bible without one falls through to
      // the usage error, because a folder name may not start with "--".
      options.bible = argv[++i];
    } else if (!haveDir && arg.rfind("--", 0) != 0) {
      // Only one folder is accepted; a second one ends in the usage error.
      dir = arg;
      haveDir = true;
    } else {
      return usage();
    }
  }
  // The problems are the output; the decoders' own log lines would repeat them.
  if (!verbose) log::setStderr(false);
  Report report = validatePack(dir, options);
  if (scores) {
    // Depends on --scores alone, so scores are printed even when --quick has taken the targets out
    // of the validation.
    for (const TargetScore& s : targetScores(Pack(dir)))
      std::printf("%s: %d corners, spread %.2f, uniqueness %.2f\n", s.path.c_str(), s.quality.corners,
                  s.quality.spread, s.quality.uniqueness);
  }
  // Set back without a test of `verbose`, as it changes nothing when logging was left on.
  log::setStderr(true);
  std::string voice = narrationVoice(Pack(dir));
  std::printf("content: narrations by %s\n", voice.empty() ? "an unnamed voice" : voice.c_str());
  std::fputs(report.text().c_str(), stdout);
  if (!report.ok()) {
    // The total goes to stderr, so that stdout ends with the problem lines.
    std::fprintf(stderr, "content: %zu problems in %s\n", report.problems().size(), dir.c_str());
    return 1;
  }
  std::printf("content: %s is sound\n", dir.c_str());
  return 0;
}

}  // namespace sw::content
