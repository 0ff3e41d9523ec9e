// The fake camera clip of the browser journeys: `storywall-tool camera-clip` writes the virtual camera
// looking at a character as a Y4M clip that Chromium's fake capture device plays.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ar/camera_clip_tool.h"
#include "platform/ar/image.h"
#include "platform/ar/synthetic/target_pictures.h"
#include "platform/ar/virtual_camera.h"
#include "platform/storage/temp_folder.h"

namespace sw::ar {
namespace {

namespace fs = std::filesystem;

int run(std::vector<std::string> args) {
  // The tool gets its own name as argv[0], as from a shell. The insertion comes before the
  // pointers are gathered, because it moves the strings they point into.
  args.insert(args.begin(), "camera-clip");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return tool::cameraClipToolMain(int(argv.size()), argv.data());
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets its own folder with ten numbered pictures, so 0 to 9 are the valid targets.
class CameraClip : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::path(folder.path());
    auto pictures = makeTargetPictures(10, 200, 250);
    for (size_t i = 0; i < pictures.size(); ++i)
      ASSERT_TRUE(writeImageFile((root / (std::to_string(i) + ".jpg")).string(), pictures[i]));
  }
  // A failed run is only recorded by EXPECT, and a file that cannot be opened reads as an empty
  // string. Callers therefore assert the size before they index into the data.
  std::string clip(int target, const std::string& name) {
    std::string out = (root / name).string();
    EXPECT_EQ(run({"--pictures", root.string(), "--target", std::to_string(target), "--out", out, "--size",
                   "64x96", "--frames", "3", "--fps", "12"}),
              0);
    return readAll(out);
  }
  test::TempFolder folder;
  fs::path root;
};

constexpr int kW = 64, kH = 96;
// 4:2:0 sampling: 64 x 96 = 6144 luma bytes, then two chroma planes of 32 x 48 = 1536 each, 9216
// in all.
constexpr size_t kFrame = size_t(kW) * kH * 3 / 2;
const std::string kHeader = "YUV4MPEG2 W64 H96 F12:1 Ip A1:1 C420jpeg\n";

TEST_F(CameraClip, WritesTheHeaderAndEveryFrameWithItsThreePlanes) {
  std::string data = clip(4, "4.y4m");
  ASSERT_EQ(data.compare(0, kHeader.size(), kHeader), 0) << data.substr(0, 60);
  // Each frame is preceded by the 6 bytes of "FRAME\n", so three frames take 3 x 9222 = 27666
  // bytes after the header.
  ASSERT_EQ(data.size(), kHeader.size() + 3 * (6 + kFrame));
  for (int f = 0; f < 3; ++f)
    EXPECT_EQ(data.compare(kHeader.size() + f * (6 + kFrame), 6, "FRAME\n"), 0) << "frame " << f;
}

// The luma plane is the camera's own picture (BT.601 limited range), row for row: the clip shows what the
// virtual camera sees, and another character gives another clip.
TEST_F(CameraClip, ItsPictureIsTheVirtualCameraLookingAtTheCharacter) {
  std::string data = clip(4, "4.y4m");
  ASSERT_EQ(data.size(), kHeader.size() + 3 * (6 + kFrame));
  auto camera = VirtualCamera::fromFolder(root.string(), kW, kH);
  ASSERT_TRUE(camera->lookAtTarget(4, 1.2f));
  Image rgb;
  ASSERT_TRUE(camera->grab(rgb));
  Image gray = toGray(rgb);
  // Skips the header and the first frame marker. Plain char may be signed, so the samples are read
  // as uint8_t.
  const auto* y = reinterpret_cast<const uint8_t*>(data.data() + kHeader.size() + 6);
  double diff = 0;
  // Limited range puts black at 16 and white at 16 + 219 = 235. The mean difference may reach
  // almost 3 levels, which leaves room for rounding in the conversions.
  for (int j = 0; j < kH; ++j)
    for (int i = 0; i < kW; ++i) diff += std::abs(y[j * kW + i] - (16 + gray.row(j)[i] * 219.0 / 255.0));
  EXPECT_LT(diff / (kW * kH), 3.0);

  std::string other = clip(7, "7.y4m");
  ASSERT_EQ(other.size(), data.size());
  size_t differ = 0;
  // Only the first frame's luma is compared. A pixel counts when it differs by more than 20
  // levels, and more than 614 of the 6144 have to.
  for (size_t k = kHeader.size() + 6; k < kHeader.size() + 6 + size_t(kW) * kH; ++k)
    differ += std::abs(int(uint8_t(data[k])) - int(uint8_t(other[k]))) > 20;
  EXPECT_GT(differ, size_t(kW) * kH / 10);
}

TEST_F(CameraClip, RefusesWhatItCannotWrite) {
  const std::string out = (root / "x.y4m").string();
  struct Case {
    std::vector<std::string> args;
    // 2 stands for a command line that is refused: target 10 is one past the last picture, and an
    // odd width cannot be halved for the chroma planes. 1 stands for work that fails: a missing
    // picture folder, or an output folder that does not exist.
    int status;
  } cases[] = {
      {{"--pictures", root.string(), "--target", "10", "--out", out}, 2},
      {{"--pictures", root.string(), "--target", "4"}, 2},
      {{"--pictures", root.string(), "--target", "4", "--out", out, "--size", "63x96"}, 2},
      {{"--pictures", root.string(), "--target", "4", "--out", out, "--frames", "0"}, 2},
      {{"--pictures", (root / "none").string(), "--target", "4", "--out", out}, 1},
      {{"--pictures", root.string(), "--target", "4", "--out", (root / "no" / "x.y4m").string()}, 1},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    EXPECT_EQ(run(c.args), c.status) << line;
  }
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace sw::ar
