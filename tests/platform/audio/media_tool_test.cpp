/*
 * Calls the media tool's main function inside the test process and judges it by exit status and
 * printed text. A helper turns a list of strings into an argument array and captures standard
 * output; the tests look for expected lines in it, or compare the status of failing calls.
 */
#include "media/media_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_fixtures.h"

namespace sw {
namespace {

struct Result {
  int status;
  std::string out;
};

Result probe(std::vector<std::string> args) {
  args.insert(args.begin(), "media");
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must stay unchanged after this loop.
  for (auto& a : args) argv.push_back(a.data());
  ::testing::internal::CaptureStdout();
  int status = tool::mediaToolMain(int(argv.size()), argv.data());
  return {status, ::testing::internal::GetCapturedStdout()};
}

TEST(MediaTool, ProbePrintsLengthRateAndChannels) {
  SW_REQUIRE_MEDIA_FIXTURES();
  struct Case {
    const char* file;
    std::vector<const char*> lines;
  };
  const Case cases[] = {
      {"mono22_cbr.mp3",
       {"kind: audio", "length: 2.500000 s", "rate: 22050 Hz", "channels: 1", "storage: decoded"}},
      {"stereo44_vbr.mp3", {"rate: 44100 Hz", "channels: 2", "frames: 180810"}},
      {"long_mono.mp3", {"length: 24.000000 s", "storage: streamed"}},
      {"red_blue.mp4",
       {"kind: video", "width: 32", "height: 24", "frame rate: 10.000", "length: 2.000000 s"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto r = probe({"probe", sw::testing::mediaFixture(c.file)});
    EXPECT_EQ(r.status, 0);
    // The added newline pins the end of a line: "channels: 1" does not match "channels: 12".
    for (const char* line : c.lines)
      EXPECT_NE(r.out.find(std::string(line) + "\n"), std::string::npos) << r.out;
  }
}

TEST(MediaTool, UndecodableFileAndWrongUsage) {
  // Status 1 stands for a file that cannot be read as media, 2 for a wrong command or argument
  // count.
  EXPECT_EQ(probe({"probe", std::string(STORYWALL_SOURCE_DIR) + "/CMakeLists.txt"}).status, 1);
  EXPECT_EQ(probe({"probe", "/no/such/file.mp3"}).status, 1);
  EXPECT_EQ(probe({}).status, 2);
  EXPECT_EQ(probe({"length", "x.mp3"}).status, 2);
  EXPECT_EQ(probe({"probe", "a.mp3", "b.mp3"}).status, 2);
}

}  // namespace
}  // namespace sw
