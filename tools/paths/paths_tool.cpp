/*
 * Reads id options from the command line, then prints one labelled line for each path that
 * core::paths composes from them. Nothing here looks at the disk, so a printed path need not
 * exist. All options are parsed before the first path is printed, so a bad one leaves no partial
 * list.
 */
#include "paths/paths_tool.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/content_records.h"

namespace sw::tool {

;
namespace {
// stoi alone would accept "12abc" as 12; comparing the characters used (3 short of the length
// here) refuses it. Empty, non-numeric and out-of-range text makes stoi throw, and out then keeps
// its old value.
bool intArg(const char* text, int& out) {
  try {
    size_t used = 0;
    out = std::stoi(text, &used);
    return used == std::strlen(text);
  } catch (...) {
    return false;
  }
}
}  // namespace

int pathsToolMain(int argc, char** argv) {
  // A sequence or character of -1 means "not given". The counts of 1 print index 0 only.
  int target = 0, asset = 0, frames = 1, atlases = 1, sequence = -1, sequenceFrames = 1;
  int character = -1;
  std::string action = "0";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help") {
      std::printf(
          "usage: storywall-tool paths [--target T] [--character C] [--asset A] [--action ID]\n"
          "                            [--frames N] [--atlases K] [--sequence I] [--sequence-frames N]\n"
          "Prints every asset path for these ids (the character defaults to the units digit of the "
          "target).\n");
      return 0;
    }
    // Each option past this point takes a value, so the check comes before the name is looked at.
    if (i + 1 >= argc) {
      std::fprintf(stderr, "paths: %s needs a value\n", a.c_str());
      return 2;
    }
    const char* v = argv[++i];
    bool ok = true;
    if (a == "--target")
      ok = intArg(v, target);
    else if (a == "--character")
      ok = intArg(v, character);
    else if (a == "--asset")
      ok = intArg(v, asset);
    else if (a == "--action")
      action = v;
    else if (a == "--frames")
      ok = intArg(v, frames) && frames >= 0;
    else if (a == "--atlases")
      ok = intArg(v, atlases) && atlases >= 0;
    else if (a == "--sequence")
      ok = intArg(v, sequence);
    else if (a == "--sequence-frames")
      ok = intArg(v, sequenceFrames) && sequenceFrames >= 0;
    else {
      std::fprintf(stderr, "paths: unknown option %s\n", a.c_str());
      return 2;
    }
    // Negative counts end here too, since their range test is part of ok.
    if (!ok) {
      std::fprintf(stderr, "paths: %s takes a whole number\n", a.c_str());
      return 2;
    }
  }
  // Integer division drops the units: target 37 gives 37 - 10 * 3 = 7.
  if (character < 0) character = target - 10 * (target / 10);
  auto line = [](const char* what, const std::string& path) {
    std::printf("%-18s %s\n", what, path.c_str());
  };
  line("titles", core::paths::kTitles);
  line("story", core::paths::story(asset));
  line("story-audio", core::paths::storyAudio(asset));
  line("character-sound", core::paths::characterSound(character));
  line("effect", core::paths::effect(action));
  line("home-music", core::paths::kHomeMusic);
  line("ui-bigbutton", core::paths::kBigButton);
  line("ui-minibutton", core::paths::kMiniButton);
  line("ui-reversebutton", core::paths::kReverseButton);
  line("ui-remplissage", core::paths::kRemplissage);
  line("character-picture", core::paths::characterPicture(target));
  line("loader-picture", core::paths::loaderPicture(target));
  line("atlas-pattern", core::paths::atlasPattern(target));
  for (int k = 0; k < atlases; ++k) line("atlas", core::paths::atlas(target, k));
  for (int n = 0; n < frames; ++n) line("frame-name", core::paths::frameName(target, n));
  if (sequence >= 0)
    for (int k = 0; k < sequenceFrames; ++k) line("sequence-frame", core::paths::frameSequence(sequence, k));
  line("target-picture", core::paths::targetPicture(target));
  return 0;
}

}  // namespace sw::tool
