// Picture decoding: PNG and JPEG content, damaged and oversized files, screenshot encoding.
#include "platform/image/image_codec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "platform/engine/log.h"
#include "platform/storage/temp_folder.h"

namespace sw::image {
namespace {

// A file that cannot be opened gives an empty vector and no error, so a wrong path shows up only
// in the test that uses the bytes.
std::vector<uint8_t> readFixture(const std::string& name) {
  std::ifstream f(std::string(STORYWALL_SOURCE_DIR) + "/tests/platform/render/fixtures/" + name,
                  std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A w x h picture whose every pixel is distinct enough to catch row order and channel swaps.
std::vector<uint8_t> pattern(int w, int h) {
  // Four bytes per pixel, rows from the top without padding. The cast to size_t comes first so
  // that the product is not computed in int.
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      // Pixel (3, 2) becomes 48, 64, 231, 255. Values wrap at 256 in wide pictures, for example
      // red from column 16 on.
      p[0] = uint8_t(x * 16);
      p[1] = uint8_t(y * 32);
      p[2] = uint8_t(255 - x * 8);
      // Half-transparent even columns catch a codec that multiplies colour by alpha or drops the
      // alpha.
      p[3] = uint8_t(x % 2 ? 255 : 128);
    }
  return px;
}

TEST(ImageCodec, PngRoundTripKeepsEveryPixelAndTheTopRowFirst) {
  auto px = pattern(7, 5);
  auto png = encodePng(7, 5, px);
  ASSERT_FALSE(png.empty());
  auto image = decodeImage(png, "pattern.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 7);
  EXPECT_EQ(image->height, 5);
  EXPECT_EQ(image->rgba, px);
}

TEST(ImageCodec, JpegDecodesToOpaqueRgba) {
  // 16x8, left half red, right half blue, quality 95.
  auto image = decodeImage(readFixture("red_blue_16x8.jpg"), "red_blue.jpg");
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 16);
  ASSERT_EQ(image->height, 8);
  // Points at the first of a pixel's four bytes, with the width of 16 built in; the size
  // assertions above must hold first.
  auto at = [&](int x, int y) { return &image->rgba[(size_t(y) * 16 + x) * 4]; };
  // JPEG is lossy, so the colours are held to ranges, and the columns 2 and 13 stay clear of the
  // edge at 8, where the halves blend.
  EXPECT_GT(at(2, 4)[0], 200);
  EXPECT_LT(at(2, 4)[2], 60);
  EXPECT_GT(at(13, 4)[2], 200);
  EXPECT_LT(at(13, 4)[0], 60);
  // JPEG carries no alpha, so the decoder has to fill it in as 255.
  EXPECT_EQ(at(13, 4)[3], 255);
}

TEST(ImageCodec, DecodeTextureNamesTheTexture) {
  auto tex = decodeTexture(encodePng(3, 2, pattern(3, 2)), "textures/x.png");
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->width(), 3);
  EXPECT_EQ(tex->height(), 2);
  EXPECT_EQ(tex->name, "textures/x.png");
  EXPECT_EQ(decodeTexture({}, "none"), nullptr);
}

TEST(ImageCodec, BadDataGivesNoImageAndALogLine) {
  const auto png = encodePng(8, 8, pattern(8, 8));
  const auto jpg = readFixture("red_blue_16x8.jpg");
  ASSERT_FALSE(jpg.empty());
  // Keeps the first n bytes. n must not exceed the size, or the iterator runs past the end.
  auto cut = [](const std::vector<uint8_t>& v, size_t n) {
    return std::vector<uint8_t>(v.begin(), v.begin() + n);
  };
  std::vector<uint8_t> pngBadBody = png;
  // The PNG signature and header chunk take the first 33 bytes, so starting at 40 leaves the size
  // readable and damages what follows. XOR with a value other than 0 changes every byte it
  // touches.
  for (size_t i = 40; i < pngBadBody.size(); ++i) pngBadBody[i] ^= 0x5A;
  std::vector<uint8_t> jpgJunk = {0xFF, 0xD8, 0xFF, 0x00, 0x13, 0x37};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o'}},
      {"png signature only", cut(png, 8)},
      {"png cut in the header", cut(png, 20)},
      {"png cut in the pixels", cut(png, png.size() - 20)},
      {"png scrambled pixels", pngBadBody},
      {"jpeg signature then junk", jpgJunk},
      {"jpeg cut in the header", cut(jpg, 30)},
  };
  for (const auto& c : cases) {
    // A new capture for each case, so that a line logged by an earlier case cannot satisfy this
    // one.
    log::Capture capture;
    EXPECT_FALSE(decodeImage(c.bytes, c.name)) << c.name;
    EXPECT_TRUE(capture.contains(c.name)) << c.name << ": " << capture.text();
  }
}

// Both limits are inclusive: the longer side first, then the pixel count. The PNG has 40 * 4 = 160
// pixels and fails at 159; the JPEG has 16 * 8 = 128, passes at 128 and fails at 127.
TEST(ImageCodec, PicturesOverTheLimitsAreRefused) {
  const auto wide = encodePng(40, 4, pattern(40, 4));
  const auto jpg = readFixture("red_blue_16x8.jpg");
  struct Case {
    const char* name;
    const std::vector<uint8_t>* bytes;
    DecodeLimits limits;
    bool decodes;
  } cases[] = {
      {"png at the side limit", &wide, {40, 1000}, true},
      {"png over the side limit", &wide, {39, 1000}, false},
      {"png over the pixel limit", &wide, {1000, 159}, false},
      {"jpeg at the limits", &jpg, {16, 128}, true},
      {"jpeg over the side limit", &jpg, {15, 1000}, false},
      {"jpeg over the pixel limit", &jpg, {1000, 127}, false},
  };
  for (const auto& c : cases) {
    log::Capture capture;
    EXPECT_EQ(bool(decodeImage(*c.bytes, c.name, c.limits)), c.decodes) << c.name;
    if (!c.decodes) {
      // The wording tells a refusal for size from a picture that failed to decode for another
      // reason.
      EXPECT_TRUE(capture.contains("size limit")) << c.name;
    }
  }
}

// Damaged content must never crash or read out of bounds (the sanitizer build watches this one).
TEST(ImageCodec, RandomlyDamagedFilesNeverCrash) {
  const std::vector<std::vector<uint8_t>> seeds = {encodePng(9, 6, pattern(9, 6)),
                                                   readFixture("red_blue_16x8.jpg")};
  // A fixed seed gives the same damage on each run, so a failure can be repeated.
  std::mt19937 rng(1234);
  // Hundreds of damaged files would flood the error output; it is switched on again after the
  // loops for the tests that follow.
  log::setStderr(false);
  for (const auto& seed : seeds) {
    for (int round = 0; round < 150; ++round) {
      auto bytes = seed;
      // One to six bytes are overwritten, and about a third of the files are also cut to a random
      // shorter length, possibly 0.
      const int flips = 1 + int(rng() % 6);
      for (int i = 0; i < flips; ++i) bytes[rng() % bytes.size()] = uint8_t(rng());
      if (rng() % 3 == 0) bytes.resize(rng() % bytes.size());
      auto image = decodeImage(bytes, "damaged");
      if (image) {
        // Damage may still leave a decodable picture. Then the buffer has to match the stated
        // size, since users of the image index it by width and height.
        EXPECT_EQ(image->rgba.size(), size_t(image->width) * image->height * 4);
      }
    }
  }
  log::setStderr(true);
}

TEST(ImageCodec, WritePngFileReportsAPathItCannotWrite) {
  log::Capture capture;
  // A folder that cannot exist: its parent is a file.
  test::TempFolder dir;
  const std::string notAFolder = dir / "not-a-folder";
  { std::ofstream(notAFolder) << "x"; }
  // The file stands where a folder would be needed, so opening the path fails whatever rights the
  // user has.
  EXPECT_FALSE(writePngFile(notAFolder + "/shot.png", 2, 2, pattern(2, 2)));
  EXPECT_TRUE(capture.contains(notAFolder + "/shot.png"));
  // A 2 x 2 picture needs 16 bytes; a buffer of 3 is refused and not read past its end.
  EXPECT_FALSE(writePngFile(dir / "never.png", 2, 2, std::vector<uint8_t>(3)));
  EXPECT_FALSE(readImageFile("/nonexistent-dir/none.png"));
}

}  // namespace
}  // namespace sw::image
