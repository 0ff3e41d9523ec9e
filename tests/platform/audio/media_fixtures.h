// The generated media files of the audio and video tests, and what ffprobe reads in them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace sw::testing {

inline std::string mediaFixture(const std::string& name) {
  return std::string(SW_MEDIA_FIXTURES) + "/" + name;
}

struct ProbedAudio {
  int rate = 0;
  int channels = 0;
  int64_t samples = 0;
};

// probe.txt of the fixture generator: "file rate channels samples" per line.
inline std::map<std::string, ProbedAudio> probedAudio() {
  std::map<std::string, ProbedAudio> out;
  std::ifstream in(mediaFixture("probe.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string file;
    ProbedAudio p;
    if (fields >> file >> p.rate >> p.channels >> p.samples) out[file] = p;
  }
  return out;
}

}  // namespace sw::testing

#define SW_REQUIRE_MEDIA_FIXTURES()                                                    \
  do {                                                                                 \
    if (!std::filesystem::exists(sw::testing::mediaFixture("probe.txt")))              \
      GTEST_SKIP() << "media test files were not generated (ffmpeg missing at build)"; \
  } while (0)
