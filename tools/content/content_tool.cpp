#include "content/content_tool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "content/content_checks.h"
#include "content/story_text_checks.h"
#include "content/timing_checks.h"
#include "core/french_elision.h"
#include "platform/engine/log.h"
#include "platform/json/json.h"
#include "platform/storage/storage.h"
#include "platform/text/rich_text.h"

namespace sw::content {

namespace {
int usage() {
  std::fprintf(
      stderr,
      "usage: storywall-tool content validate [--quick] [--scores] [--verbose] [--bible FILE] [DIR]\n"
      "       storywall-tool content words N [DIR]\n"
      "       storywall-tool content texts < TEXTS.json\n"
      "Checks a content folder the way the application reads it and prints one line per problem;\n"
      "exits 1 when there is any. DIR defaults to the application's own pack (%s).\n"
      "--quick skips decoding the MP3 files and scoring the target pictures; --scores prints every\n"
      "target's quality; --verbose keeps the engine's log lines; --bible checks the stories against\n"
      "the plot devices of a story bible (content/stories/bible.json).\n"
      "words N prints story N's sentences and words with their times in its narration.\n"
      "texts reads a JSON array of plain texts and prints a JSON array of {\"words\": N, \"faults\":\n"
      "[...]}: each text's word count and the contractions and elisions it lacks, as the checks count\n"
      "and find them (the content pipeline asks this for all its stories at once).\n",
      storage::streamingAssetsPath().c_str());
  return 2;
}

int wordsMain(int argc, char** argv) {
  if (argc < 3 || argc > 4) return usage();
  char* end = nullptr;
  long id = std::strtol(argv[2], &end, 10);
  if (end == argv[2] || *end != '\0' || id < 0 || id > 100000) return usage();
  std::string dir = argc == 4 ? argv[3] : storage::streamingAssetsPath();
  log::setStderr(false);
  std::string error;
  std::string text = storyWords(Pack(dir), int(id), error);
  log::setStderr(true);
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
    if (!t.is_string()) {
      std::fprintf(stderr, "content texts: the input is not a JSON array of texts\n");
      return 1;
    }
    const std::u32string chars = text::parseRichText(t.get<std::string>(), {}, false).characters;
    out.push_back({{"words", storyWords(chars).size()}, {"faults", core::frenchFaults(chars)}});
  }
  std::printf("%s\n", out.dump().c_str());
  return 0;
}
}  // namespace

int contentToolMain(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "words") == 0) return wordsMain(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "texts") == 0) return textsMain(argc);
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
      options.bible = argv[++i];
    } else if (!haveDir && arg.rfind("--", 0) != 0) {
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
    for (const TargetScore& s : targetScores(Pack(dir)))
      std::printf("%s: %d corners, spread %.2f, uniqueness %.2f\n", s.path.c_str(), s.quality.corners,
                  s.quality.spread, s.quality.uniqueness);
  }
  log::setStderr(true);
  std::string voice = narrationVoice(Pack(dir));
  std::printf("content: narrations by %s\n", voice.empty() ? "an unnamed voice" : voice.c_str());
  std::fputs(report.text().c_str(), stdout);
  if (!report.ok()) {
    std::fprintf(stderr, "content: %zu problems in %s\n", report.problems().size(), dir.c_str());
    return 1;
  }
  std::printf("content: %s is sound\n", dir.c_str());
  return 0;
}

}  // namespace sw::content
