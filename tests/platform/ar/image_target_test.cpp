/*
 * Follows an image target from its parameters to tracking: creation, feature extraction, saving as
 * a block of bytes and loading it again. create() judges the parameters, prepare() finds the
 * features, and targetData() gives the bytes from which fromTargetData() builds a target that is
 * ready without another prepare(). The tests also damage those bytes in several places and expect
 * null each time. The picture decoder and the camera intrinsics, including reading a calibration
 * file, are checked here as well.
 */
#include "platform/ar/image_target.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "ar_fixtures.h"
#include "platform/ar/camera_intrinsics.h"
#include "platform/ar/target_tracker.h"
#include "platform/ar/virtual_camera.h"
#include "platform/storage/temp_folder.h"

namespace sw::ar {
namespace {

TEST(ImageTarget, KeepsNameScaleUidMetaAndPictureSize) {
  TargetParameters p;
  p.image = testing::pictures()[2];
  p.name = "2";
  p.scale = 1.5f;
  p.uid = "u-2";
  p.meta = "{\"k\":1}";
  auto t = ImageTarget::create(p);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->name(), "2");
  EXPECT_FLOAT_EQ(t->scale(), 1.5f);
  EXPECT_EQ(t->uid(), "u-2");
  EXPECT_EQ(t->meta(), "{\"k\":1}");
  ASSERT_EQ(t->images().size(), 1u);
  EXPECT_EQ(t->images()[0].width, 400);
  EXPECT_EQ(t->images()[0].height, 500);
  // Aspect is height divided by width: 500 / 400 = 1.25.
  EXPECT_FLOAT_EQ(t->aspect(), 1.25f);
  // Creation leaves the features out; they are there after prepare(), so the count is read after
  // that call.
  EXPECT_FALSE(t->prepared());
  EXPECT_TRUE(t->prepare());
  EXPECT_GT(t->featureCount(), 500);
  EXPECT_NE(testing::makeTarget(2)->runtimeId(), t->runtimeId()) << "runtime ids are unique";
}

TEST(ImageTarget, RefusesWhatCannotBeATarget) {
  TargetParameters empty;
  EXPECT_EQ(ImageTarget::create(empty), nullptr);
  // NaN is in the list because every ordered comparison with it is false: a test for scale <= 0
  // would let it through, while one for not (scale > 0) stops it.
  for (float bad : {0.0f, -1.0f, std::nanf("")}) {
    TargetParameters p;
    p.image = testing::pictures()[0];
    p.scale = bad;
    EXPECT_EQ(ImageTarget::create(p), nullptr) << bad;
  }
  // A flat grey picture has nothing to recognise.
  TargetParameters flat;
  flat.image = Image(300, 300, 3);
  std::fill(flat.image.pixels.begin(), flat.image.pixels.end(), uint8_t(128));
  // The picture has a valid size, so creation succeeds and the lack of features shows up in
  // prepare(). Callers have to check both results.
  auto t = ImageTarget::create(flat);
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->prepare());
  EXPECT_TRUE(t->targetData().empty());
}

TEST(ImageTarget, TargetDataRoundTripTracksLikeThePicture) {
  TargetParameters p;
  p.image = testing::pictures()[5];
  p.name = "five";
  p.scale = 2;
  p.uid = "id5";
  p.meta = "meta";
  auto original = ImageTarget::create(p);
  // No prepare() comes first: targetData() on a fresh target has to extract the features itself,
  // as the equal feature counts below confirm.
  std::string data = original->targetData();
  ASSERT_FALSE(data.empty());
  auto copy = ImageTarget::fromTargetData(data);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->prepared());
  EXPECT_EQ(copy->name(), "five");
  EXPECT_FLOAT_EQ(copy->scale(), 2);
  EXPECT_EQ(copy->uid(), "id5");
  EXPECT_EQ(copy->meta(), "meta");
  EXPECT_EQ(copy->images()[0].width, 400);
  EXPECT_EQ(copy->images()[0].height, 500);
  EXPECT_EQ(copy->featureCount(), original->featureCount());
  // The uid travels with the data, the runtime id does not: a loaded copy counts as a different
  // target.
  EXPECT_NE(copy->runtimeId(), original->runtimeId());

  VirtualCamera camera(testing::pictures());
  camera.lookAtTarget(5, 3.0f, 20);
  Image frame;
  camera.grab(frame);
  TargetTracker tracker;
  ASSERT_TRUE(tracker.addTarget(copy));
  auto f = tracker.process(frame);
  // Entry (2, 3) of the pose is the translation along z, negative in front of the camera: distance
  // 3.0 times scale 2 gives -6.
  ASSERT_EQ(f.targets.size(), 1u);
  // Scale 2: the same view is twice as far in target units.
  EXPECT_NEAR(f.targets[0].pose.at(2, 3), -6.0f, 0.2f);
}

TEST(ImageTarget, DamagedTargetDataIsRefused) {
  static const std::string good = testing::makeTarget(1)->targetData();
  ASSERT_FALSE(good.empty());
  struct Damage {
    const char* what;
    std::string bytes;
  };
  // Each string starts as a full valid copy and gets a single change, so a refusal can be put down
  // to that change. Byte 0 belongs to the magic, byte 4 to the version, and the name length starts
  // at byte 8.
  std::string badMagic = good, badVersion = good, hugeName = good, extra = good + "x";
  badMagic[0] = 'X';
  badVersion[4] = 9;
  // The length claims 2147483647 bytes, far more than the data holds, so the reader must compare
  // it with what is left before it allocates or copies.
  uint32_t n = 0x7fffffff;
  std::memcpy(&hugeName[8], &n, 4);
  const Damage cases[] = {
      {"empty", ""},
      {"magic", badMagic},
      {"version", badVersion},
      {"name length", hugeName},
      {"truncated in the header", good.substr(0, 20)},
      {"truncated in the features", good.substr(0, good.size() - 100)},
      {"trailing bytes", extra},
  };
  for (const auto& c : cases) EXPECT_EQ(ImageTarget::fromTargetData(c.bytes), nullptr) << c.what;
}

TEST(ImageDecoding, DecodesPicturesAndRefusesOtherBytes) {
  const Image& pic = testing::pictures()[0];
  for (const std::string& bytes : {encodeJpeg(pic, 90), encodePng(pic)}) {
    auto img = decodeImage(bytes);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 400);
    EXPECT_EQ(img->height, 500);
    EXPECT_EQ(img->channels, 3);
    auto gray = decodeImage(bytes, true);
    ASSERT_TRUE(gray);
    EXPECT_EQ(gray->channels, 1);
  }
  EXPECT_FALSE(decodeImage(""));
  EXPECT_FALSE(decodeImage("not a picture at all"));
  // Ten bytes keep the JPEG signature but no picture, so recognising the format is not enough to
  // pass.
  std::string cut = encodeJpeg(pic, 90).substr(0, 10);
  EXPECT_FALSE(decodeImage(cut));
}

TEST(CameraIntrinsics, FromFieldOfViewAndCalibrationFile) {
  auto k = CameraIntrinsics::fromHorizontalFov(640, 480, 60);
  // Half the width over the tangent of half the angle: 320 / tan(30 degrees) is about 554.3
  // pixels.
  EXPECT_NEAR(k.fx, 320 / std::tan(30 * kDegToRad), 1e-3);
  EXPECT_DOUBLE_EQ(k.fx, k.fy);
  EXPECT_DOUBLE_EQ(k.cx, 320);
  EXPECT_DOUBLE_EQ(k.cy, 240);
  EXPECT_NEAR(k.horizontalFovDegrees(), 60, 1e-6);
  // Focal length and width shrink by the same factor, 554.3 to about 277.1 and 640 to 320, so the
  // angle of view stays at 60 degrees.
  auto half = k.resized(320, 240);
  EXPECT_NEAR(half.fx, k.fx / 2, 1e-9);
  EXPECT_NEAR(half.horizontalFovDegrees(), 60, 1e-6);

  test::TempFolder dir;
  std::string path = dir / "ar-calibration.yml";
  // The matrix is stored row by row, so fx, cx, fy and cy are elements 0, 2, 4 and 5. All four
  // values differ, and the centre is off 640 and 360, so a mixed-up index or a centre computed
  // from the image size would be noticed.
  std::ofstream(path)
      << "%YAML:1.0\n---\nimage_width: 1280\nimage_height: 720\ncamera_matrix: !!opencv-matrix\n"
         "   rows: 3\n   cols: 3\n   dt: d\n   data: [ 1000., 0., 641., 0., 1002., 359., 0., 0., 1. ]\n";
  auto c = CameraIntrinsics::fromCalibrationFile(path);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->width, 1280);
  EXPECT_DOUBLE_EQ(c->fx, 1000);
  EXPECT_DOUBLE_EQ(c->fy, 1002);
  EXPECT_DOUBLE_EQ(c->cx, 641);
  EXPECT_DOUBLE_EQ(c->cy, 359);

  std::string broken = dir / "ar-broken-calibration.yml";
  // Without a height and a matrix the file must be refused as a whole, not filled up with
  // defaults.
  std::ofstream(broken) << "%YAML:1.0\n---\nimage_width: 1280\n";
  EXPECT_FALSE(CameraIntrinsics::fromCalibrationFile(broken));
  EXPECT_FALSE(CameraIntrinsics::fromCalibrationFile(dir / "ar-missing-calibration.yml"));
}

}  // namespace
}  // namespace sw::ar
