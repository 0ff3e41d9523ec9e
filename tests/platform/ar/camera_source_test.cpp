/*
 * Checks how a camera setting is turned into a frame source, and how the sources behave once open.
 * openCameraSource() gets a folder, a path, a number, the word virtual or nothing, and either
 * returns a source or logs the reason and returns null. The virtual camera is tested for identical
 * rendering and for its movement controls, the V4L2 part for its colour conversion and for
 * refusing what is no camera. Files are written below one temporary folder by freshDir(), and
 * log::Capture has to exist before the call whose message is checked.
 */
#include "platform/ar/camera_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "ar_fixtures.h"
#include "platform/ar/v4l2_camera.h"
#include "platform/ar/virtual_camera.h"
#include "platform/engine/log.h"
#include "platform/storage/temp_folder.h"

namespace sw::ar {
namespace {

namespace fs = std::filesystem;

// Inside a folder of this process's own, so that parallel runs never share a file.
fs::path freshDir(const char* name) {
  // The root lives until the process ends and is shared by the tests, while the named folder
  // inside it is emptied on each call. Two uses of one name would therefore delete each other's
  // files.
  static test::TempFolder root;
  fs::path d = fs::path(root.path()) / name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Every byte gets the same value, so pixels[0] is enough to tell which picture a frame came from.
Image solid(int w, int h, uint8_t v) {
  Image img(w, h, 3);
  std::fill(img.pixels.begin(), img.pixels.end(), v);
  return img;
}

TEST(FolderSource, ReadsPicturesInNameOrderAndSkipsBadOnes) {
  auto dir = freshDir("ar-folder-frames");
  // Written out of name order, so the expected 10, 200, 100 cannot come from the order of
  // creation.
  ASSERT_TRUE(writeImageFile((dir / "b.png").string(), solid(32, 16, 200)));
  ASSERT_TRUE(writeImageFile((dir / "a.png").string(), solid(32, 16, 10)));
  ASSERT_TRUE(writeImageFile((dir / "c.jpg").string(), solid(32, 16, 100)));
  std::ofstream(dir / "b2.png") << "damaged";
  std::ofstream(dir / "notes.txt") << "not a frame";
  auto source = openCameraSource(dir.string(), {});
  ASSERT_TRUE(source);
  // The capture starts after the source is open, so the message about b2.png has to come from
  // grabbing, when the damaged file is reached.
  log::Capture capture;
  std::vector<int> seen;
  Image frame;
  while (source->grab(frame)) seen.push_back(frame.pixels[0]);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], 10);
  EXPECT_EQ(seen[1], 200);
  // JPEG is lossy, so this value gets a tolerance, while the two PNG values above must match
  // exactly.
  EXPECT_NEAR(seen[2], 100, 3);
  EXPECT_TRUE(capture.contains("b2.png"));
  EXPECT_FALSE(source->grab(frame)) << "ended stays ended";
}

TEST(CameraSourceChoice, OpensWhatTheSettingNamesOrNothing) {
  log::Capture capture;
  // freshDir() creates the parent, so the last part of the path is the one thing that is absent.
  EXPECT_EQ(openCameraSource((freshDir("ar-parent") / "ar-no-such-thing").string(), {}), nullptr);
  EXPECT_TRUE(capture.contains("no such device, folder or file"));
  auto empty = freshDir("ar-empty-frames");
  EXPECT_EQ(openCameraSource(empty.string(), {}), nullptr);
  auto v = openCameraSource("virtual", {});
  ASSERT_TRUE(v);
  EXPECT_NE(dynamic_cast<VirtualCamera*>(v.get()), nullptr);
  // Headless runs never reach for a device.
  CameraSourceOptions noDevice;
  noDevice.allowDevice = false;
  auto d = openCameraSource("", noDevice);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->describe(), "virtual camera");
  // A named pipe in place of a video file is refused, not waited on.
  auto pipe = freshDir("ar-pipe") / "video.mp4";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  EXPECT_EQ(openCameraSource(pipe.string(), {}), nullptr);
  EXPECT_TRUE(capture.contains("is not a regular video file"));
  // A device number past any int is no device, not an exception.
  EXPECT_EQ(openCameraSource("99999999999999999999", {}), nullptr);
  // The number has twenty digits and is beyond even an unsigned 64-bit integer, so a wider type
  // would not be enough to parse it.
  EXPECT_TRUE(capture.contains("no device number 99999999999999999999"));
}

TEST(VirtualCamera, ReadsTheTenPicturesOfAFolderAndRendersReproducibly) {
  auto dir = freshDir("ar-wall-pictures");
  // Picture 7 is left out on purpose: the camera must still be created, with the missing file
  // named in the log.
  for (int i = 0; i < 10; ++i)
    if (i != 7) {
      ASSERT_TRUE(
          writeImageFile((dir / (std::to_string(i) + ".jpg")).string(), testing::pictures()[size_t(i)]));
    }
  log::Capture capture;
  auto a = VirtualCamera::fromFolder(dir.string());
  EXPECT_TRUE(capture.contains("7.jpg"));
  auto b = VirtualCamera::fromFolder(dir.string());
  Image fa, fb;
  ASSERT_TRUE(a->grab(fa));
  ASSERT_TRUE(b->grab(fb));
  EXPECT_EQ(fa.width, 640);
  EXPECT_EQ(fa.height, 480);
  // Compared byte by byte between two separate cameras, so a random or clock-driven element in the
  // rendering would fail here.
  EXPECT_EQ(fa.pixels, fb.pixels);
}

TEST(VirtualCamera, MovesByScriptAndWindowControls) {
  VirtualCamera cam(testing::pictures());
  // Ten pictures give the indexes 0 to 9, so 10 is the first one out of range.
  EXPECT_FALSE(cam.lookAtTarget(10, 3));
  ASSERT_TRUE(cam.lookAtTarget(4, 3, 10, 20));
  auto p = cam.pose();
  EXPECT_EQ(p.focus, cam.targetCentre(4));
  EXPECT_FLOAT_EQ(p.distance, 3);
  auto before = cam.projectTarget(4);
  ASSERT_TRUE(before);
  cam.wheel(1);
  EXPECT_LT(cam.pose().distance, 3);
  cam.zoom(2);
  cam.press(VirtualCameraKey::TiltUp);
  EXPECT_FLOAT_EQ(cam.pose().tiltDeg, 15);
  for (int i = 0; i < 40; ++i) cam.press(VirtualCameraKey::TiltUp);
  EXPECT_LE(cam.pose().tiltDeg, 75) << "tilt is bounded short of edge-on";
  // Dragging right moves the wall right on screen.
  cam.lookAtTarget(4, 3);
  auto start = cam.projectTarget(4);
  cam.drag(50, 0);
  auto moved = cam.projectTarget(4);
  ASSERT_TRUE(start && moved);
  // A 50 pixel drag must carry the first corner between 49 and 51 pixels, which ties dragging to
  // screen distance at the current zoom.
  EXPECT_NEAR((*moved)[0].x - (*start)[0].x, 50, 1);
  cam.press(VirtualCameraKey::Home);
  EXPECT_EQ(cam.pose().focus, cam.targetCentre(0));
}

// Webcam frames in YUYV (BT.601 studio range) become RGB: two pixels share one U and one V sample.
TEST(V4l2Camera, YuyvFramesBecomeRgb) {
  // The four bytes stand in the order they have in a YUYV frame. With u and v at 128 there is no
  // colour, and luma 16 to 235 is stretched to 0 to 255: 126 gives (126 - 16) * 255 / 219, about
  // 128.
  struct Case {
    const char* what;
    uint8_t y0, u, y1, v;
    std::array<int, 3> first, second;
  } cases[] = {
      {"black and white", 16, 128, 235, 128, {0, 0, 0}, {255, 255, 255}},
      {"mid grey twice", 126, 128, 126, 128, {128, 128, 128}, {128, 128, 128}},
      {"red", 81, 90, 81, 240, {255, 0, 0}, {255, 0, 0}},
      {"blue", 41, 240, 41, 110, {0, 0, 255}, {0, 0, 255}},
  };
  for (const auto& c : cases) {
    // A 3-pixel row with padding: the last pixel has no partner, the padding is never read as a pixel.
    const uint8_t row[8] = {c.y0, c.u, c.y1, c.v, c.y1, c.u, 0, c.v};
    Image rgb;
    // The second argument is the row's full length of 8 bytes, although three pixels fill 6.
    yuyvToRgb(row, sizeof row, 3, 1, rgb);
    ASSERT_EQ(rgb.width, 3);
    ASSERT_EQ(rgb.channels, 3);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(rgb.pixels[size_t(k)], c.first[size_t(k)], 2) << c.what;
      EXPECT_NEAR(rgb.pixels[size_t(3 + k)], c.second[size_t(k)], 2) << c.what;
      // The third pixel takes y1 from byte 4, and the row repeats u and v in bytes 5 and 7, so it
      // must equal the second pixel. Byte 6 is 0, a luma value that belongs to no pixel.
      EXPECT_NEAR(rgb.pixels[size_t(6 + k)], c.second[size_t(k)], 2) << c.what;
    }
  }
}

TEST(V4l2Camera, SomethingThatIsNoCaptureDeviceIsRefused) {
  std::string error;
  EXPECT_EQ(V4l2Camera::open("/dev/null", 640, 480, error), nullptr);
  // Checked before the second open, so the text must come from refusing /dev/null.
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(V4l2Camera::open("/no/such/device", 640, 480, error), nullptr);
}

}  // namespace
}  // namespace sw::ar
