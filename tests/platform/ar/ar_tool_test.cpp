/*
 * Runs the tracking and target preparation tools as plain functions inside the test process, with
 * arguments built by run() and output read back from captured stdout. For each test the fixture
 * writes three pictures and four camera frames into a temporary folder, and the tests pass those
 * paths to the tools. A capture has to begin before the tool runs, since lines() splits the text
 * fetched afterwards. The checks cover exit codes, the one line per frame, and a corner position
 * compared with the virtual camera's own projection.
 */
#include "ar/ar_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "ar_fixtures.h"
#include "platform/ar/virtual_camera.h"
#include "platform/storage/temp_folder.h"

namespace sw::ar {
namespace {

namespace fs = std::filesystem;

// The arguments are taken by value because the tool gets writable char pointers. They point into
// args, which lives until the tool has returned.
int run(std::vector<std::string> args, int (*tool)(int, char**)) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return tool(int(argv.size()), argv.data());
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Pictures of three targets, and a folder of frames looking at target 1 (named so that name order is frame
// order).
class TrackTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests run in parallel processes, and runs in parallel: each gets its own folder.
    root = fs::path(folder.path());
    fs::create_directories(root / "targets");
    fs::create_directories(root / "frames");
    for (int i = 0; i < 3; ++i)
      ASSERT_TRUE(writeImageFile((root / "targets" / (std::to_string(i) + ".jpg")).string(),
                                 testing::pictures()[size_t(i)]));
    VirtualCamera camera(testing::pictures());
    camera.lookAtTarget(1, 2.5f, 10);
    // Taken at the same pose as the frames grabbed below, so the tool's corners can be compared
    // with it. The dereference needs target 1 to be in view.
    truth = *camera.projectTarget(1);
    for (int f = 0; f < 4; ++f) {
      Image frame;
      camera.grab(frame);
      ASSERT_TRUE(
          writeImageFile((root / "frames" / ("f" + std::to_string(10 + f) + ".png")).string(), frame));
    }
  }
  test::TempFolder folder;
  fs::path root;
  Corners truth;
};

TEST_F(TrackTool, PrintsOneJsonLinePerFrameWithNameCornersAndPose) {
  ::testing::internal::CaptureStdout();
  int rc = run({"track", "--targets", (root / "targets").string(), "--input", (root / "frames").string()},
               tool::trackToolMain);
  auto out = lines(::testing::internal::GetCapturedStdout());
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(out.size(), 4u);
  for (size_t i = 0; i < out.size(); ++i) {
    // rfind with position 0 can match at the start of the line and nowhere else, so a result of 0
    // means the line begins with this text.
    EXPECT_EQ(
        out[i].rfind("{\"frame\":" + std::to_string(i) + ",\"targets\":[{\"name\":\"1\",\"corners\":[[", 0),
        0u)
        << out[i];
    EXPECT_NE(out[i].find("\"pose\":["), std::string::npos);
  }
  // The first corner is the picture's top-left, where the camera sees it.
  float x = 0, y = 0;
  ASSERT_EQ(std::sscanf(out[0].c_str() + out[0].find("[[") + 2, "%f,%f", &x, &y), 2);
  EXPECT_NEAR(x, truth[0].x, 2);
  EXPECT_NEAR(y, truth[0].y, 2);
}

TEST_F(TrackTool, PreparedTargetDataTracksLikeThePictures) {
  ::testing::internal::CaptureStdout();
  // Preparation has a capture of its own, which is fetched and dropped, so the four lines counted
  // below come from tracking alone.
  ASSERT_EQ(run({"targets", "prepare", (root / "targets").string(), (root / "data").string()},
                tool::targetsToolMain),
            0);
  ::testing::internal::GetCapturedStdout();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(fs::exists(root / "data" / (std::to_string(i) + ".swtd")));
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(run({"track", "--targets", (root / "data").string(), "--input", (root / "frames").string()},
                tool::trackToolMain),
            0);
  auto out = lines(::testing::internal::GetCapturedStdout());
  ASSERT_EQ(out.size(), 4u);
  EXPECT_NE(out[3].find("\"name\":\"1\""), std::string::npos);
}

TEST_F(TrackTool, RefusesBadArgumentsAndMissingInput) {
  // Exit code 2 is for arguments that are missing or out of range, 1 for complete arguments that
  // name a folder which does not exist.
  EXPECT_EQ(run({"track"}, tool::trackToolMain), 2);
  EXPECT_EQ(run({"track", "--targets", (root / "targets").string()}, tool::trackToolMain), 2);
  EXPECT_EQ(run({"track", "--targets", (root / "targets").string(), "--input", (root / "nothing").string()},
                tool::trackToolMain),
            1);
  EXPECT_EQ(
      run({"track", "--targets", (root / "frames-none").string(), "--input", (root / "frames").string()},
          tool::trackToolMain),
      1);
  EXPECT_EQ(run({"targets", "prepare", (root / "targets").string(), (root / "data").string(), "--scale", "0"},
                tool::targetsToolMain),
            2);
}

}  // namespace
}  // namespace sw::ar
