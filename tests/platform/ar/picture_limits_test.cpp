// Target pictures of extreme shapes or hostile headers are refused with a log line, never an abort.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/ar/image.h"
#include "platform/ar/image_target.h"
#include "platform/ar/virtual_camera.h"
#include "platform/ar/wall_pattern.h"
#include "platform/engine/log.h"
#include "platform/image/image_codec.h"
#include "platform/storage/temp_folder.h"

namespace sw::ar {
namespace {

namespace fs = std::filesystem;

std::string jpegOf(int w, int h) {
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4, 200);
  auto bytes = image::encodeJpeg(w, h, rgba, 80);
  return std::string(bytes.begin(), bytes.end());
}

// A small JPEG whose frame header claims another size (the decoder must stop at the header).
std::string jpegClaiming(int w, int h) {
  std::string bytes = jpegOf(16, 16);
  for (size_t i = 0; i + 8 < bytes.size(); ++i)
    if (uint8_t(bytes[i]) == 0xFF && (uint8_t(bytes[i + 1]) == 0xC0 || uint8_t(bytes[i + 1]) == 0xC2)) {
      bytes[i + 5] = char(h >> 8), bytes[i + 6] = char(h & 0xFF);
      bytes[i + 7] = char(w >> 8), bytes[i + 8] = char(w & 0xFF);
      break;
    }
  return bytes;
}

TEST(TargetPictureLimits, ShapesATargetCanHave) {
  struct Case {
    int w, h;
    bool usable;
  };
  for (Case c : {Case{1000, 2, false}, Case{4000, 1, false}, Case{2, 1000, false}, Case{63, 400, false},
                 Case{64, 64, true}, Case{300, 1200, true}, Case{300, 1201, false}, Case{800, 600, true}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    std::string why;
    EXPECT_EQ(isUsableTargetPicture(Image(c.w, c.h, 3), &why), c.usable);
    EXPECT_EQ(why.empty(), c.usable);
    TargetParameters p;
    p.image = Image(c.w, c.h, 3);
    p.name = "t";
    EXPECT_EQ(ImageTarget::create(p) != nullptr, c.usable);
  }
}

TEST(TargetPictureLimits, AHeaderOverTheLimitsDecodesToNothing) {
  log::Capture capture;
  EXPECT_TRUE(decodeImage(jpegOf(16, 16)));
  EXPECT_FALSE(decodeImage(jpegClaiming(30000, 30000)));
  EXPECT_FALSE(decodeImage(jpegClaiming(20000, 20000)));
  EXPECT_FALSE(decodeImage("not a picture at all"));
  EXPECT_TRUE(capture.contains("over the size limit"));
}

TEST(TargetPictureLimits, AVirtualCameraOverBadPicturesLeavesTheirPlacesBlank) {
  test::TempFolder folder;
  const fs::path dir = folder.path();
  auto write = [&](int i, const std::string& bytes) {
    std::ofstream(dir / (std::to_string(i) + ".jpg")) << bytes;
  };
  write(0, jpegOf(1000, 2));
  write(1, jpegOf(2, 1000));
  write(2, jpegClaiming(30000, 30000));
  write(3, jpegOf(200, 200));
  log::Capture capture;
  auto camera = VirtualCamera::fromFolder(dir.string(), 160, 120);
  ASSERT_TRUE(camera);
  Image frame;
  EXPECT_TRUE(camera->grab(frame));
  EXPECT_TRUE(capture.contains("0.jpg"));
  EXPECT_TRUE(capture.contains("2.jpg"));
}

}  // namespace
}  // namespace sw::ar

namespace sw::ar {
namespace {

// The wall's blur, band by band so that the 30 MB wall is never held twice: the same to the bit as one blur
// of the whole picture (a single band), whatever the band height (bands smaller than the kernel are widened).
TEST(WallPattern, BlurInBandsIsTheWholePictureBlur) {
  Image noise(257, 301, 3);
  std::mt19937 random(7);
  for (auto& v : noise.pixels) v = uint8_t(random() & 0xff);
  Image whole = noise;
  blurInBands(whole, 1.2, 100000);
  EXPECT_NE(whole.pixels, noise.pixels);
  for (int band : {1, 9, 64, 128, 300}) {
    Image banded = noise;
    blurInBands(banded, 1.2, band);
    EXPECT_EQ(banded.pixels, whole.pixels) << "bands of " << band;
  }
}

}  // namespace
}  // namespace sw::ar
