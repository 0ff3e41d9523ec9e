// The command line of storywall: its options, how they are read, and the help and version texts.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sw {
class FrameStepObserver;
}

namespace sw::app {

struct Options {
  bool headless = false;
  double fps = 60;
  std::optional<double> until;
  // --seed: the random generator's seed; without it see runSeed().
  std::optional<uint64_t> seed;
  std::string script;
  std::vector<std::pair<double, std::string>> snapshots;
  std::vector<std::pair<double, std::string>> screenshots;
  std::string logFile;
  std::string assets;
  std::string dataDir;
  std::string camera;
  int width = 540;
  int height = 960;
  bool verbose = false;
  // Headless: draw every changed frame off-screen, as the window does (benchmarks); else only screenshots.
  bool drawFrames = false;
  // Count the pixels each drawn frame shades and log the totals at the end (benchmarks).
  bool frameStats = false;
  // Draw every changed frame, whole: not only its changed regions, ambient motion at the full rate (to
  // compare).
  bool wholeFrames = false;
  // --help and --version: the program prints the text and ends (status 0) without running.
  bool help = false;
  bool version = false;
  // The scene the run starts on, and class-level shared values set before it starts ("NAME=VALUE").
  int scene = 0;
  std::vector<std::string> sets;
  // The calendar date of the run ("YYYY-MM-DD"); headless runs take kHeadlessDate without it.
  std::string date;
  // Not an option: told the steps of every frame (bench/pages times them). Borrowed.
  FrameStepObserver* stepObserver = nullptr;
};

// The day a headless run without --date lives on, so that the dates it records are reproducible.
inline constexpr const char* kHeadlessDate = "2026-03-14";

// Parses the command line; on an error returns none and sets error (usage is printed by the caller).
std::optional<Options> parseOptions(int argc, char** argv, std::string& error);
const char* usage();
// The whole help of `storywall --help`: the usage, every option, the keys of the window, the folders.
std::string helpText();
// "storywall 0.1.0".
std::string versionText();

}  // namespace sw::app
