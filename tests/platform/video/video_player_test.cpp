#include "platform/video/video_player.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "media_fixtures.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace sw::video {
namespace {

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

enum class Seen { Black, Red, Blue, Other };

// The colour at the middle of the picture.
Seen colourOf(const Texture& t) {
  size_t at = (size_t(t.height() / 2) * size_t(t.width()) + size_t(t.width() / 2)) * 4;
  int r = t.pixels()[at], g = t.pixels()[at + 1], b = t.pixels()[at + 2];
  if (r < 20 && g < 20 && b < 20) return Seen::Black;
  if (r > 200 && g < 60 && b < 60) return Seen::Red;
  if (b > 200 && r < 60 && g < 60) return Seen::Blue;
  return Seen::Other;
}

// The fixture video shows red for its first second and blue for its second, at 10 frames per second.
class VideoPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.registerScene(0, "home", [](Scene&) {});
    engine_.loadScene(0);
    player_ = engine_.activeScene()->createNode("video")->addComponent<VideoPlayer>();
  }
  void run(double seconds) {
    for (auto n = std::llround(seconds * 60); n > 0; --n) engine_.frame(1.0 / 60);
  }
  Seen seen() const { return colourOf(*player_->texture()); }

  Engine engine_;
  VideoPlayer* player_ = nullptr;
};

TEST_F(VideoPlayerTest, PicturesFollowGameTime) {
  SW_REQUIRE_MEDIA_FIXTURES();
  struct Case {
    const char* file;
    int width, height;
  };
  for (const Case& c : {Case{"red_blue.mp4", 32, 24}, Case{"red_blue_h264.mp4", 32, 24},
                        Case{"red_blue_54x30.mp4", 54, 30}}) {
    SCOPED_TRACE(c.file);
    player_->setFile(sw::testing::mediaFixture(c.file));
    ASSERT_TRUE(player_->isOpen());
    EXPECT_EQ(player_->texture()->width(), c.width);
    EXPECT_EQ(player_->texture()->height(), c.height);
    EXPECT_EQ(player_->texture()->pixels().size(), size_t(c.width) * size_t(c.height) * 4);
    EXPECT_NEAR(player_->length(), 2.0, 0.11);
    // The first picture shows before playing.
    EXPECT_EQ(seen(), Seen::Red);
    player_->play();
    run(0.5);
    EXPECT_EQ(seen(), Seen::Red);
    run(0.45);
    EXPECT_EQ(seen(), Seen::Red);
    run(0.1);
    EXPECT_EQ(seen(), Seen::Blue);
    run(0.45);
    EXPECT_EQ(seen(), Seen::Blue);
    EXPECT_NEAR(player_->time(), 1.5, 1e-3);
  }
}

// Opening in the background: black until the video is taken, its clock running meanwhile. A deterministic
// run takes it exactly at kOpenWait seconds of play (the same pictures every run); asking for the video
// (length, isOpen) waits for it.
TEST_F(VideoPlayerTest, OpeningInTheBackgroundKeepsTheClockAndDeterministicRunsTakeItAtAFixedTime) {
  SW_REQUIRE_MEDIA_FIXTURES();
  struct Restore {
    ~Restore() { VideoPlayer::setOpening(VideoPlayer::Opening::Synchronous); }
  } restore;
  VideoPlayer::setOpening(VideoPlayer::Opening::BackgroundDeterministic);
  player_->setFile(sw::testing::mediaFixture("red_blue.mp4"));
  player_->play();
  EXPECT_TRUE(player_->isPlaying());
  EXPECT_EQ(seen(), Seen::Black);
  // Long enough for any opening to finish: still black before the fixed time.
  run(0.2);
  EXPECT_EQ(seen(), Seen::Black);
  run(0.1);
  EXPECT_EQ(seen(), Seen::Red);
  run(0.75);
  EXPECT_EQ(seen(), Seen::Blue) << "the clock ran while the video opened";
  EXPECT_NEAR(player_->time(), 1.05, 1e-3);

  VideoPlayer::setOpening(VideoPlayer::Opening::Background);
  player_->setFile(sw::testing::mediaFixture("red_blue.mp4"));
  EXPECT_TRUE(player_->isOpen()) << "asking waits for the opening";
  EXPECT_NEAR(player_->length(), 2.0, 0.11);
  EXPECT_EQ(seen(), Seen::Red);
  log::Capture capture;
  player_->setFile(sw::testing::mediaFixture("no_such_video.mp4"));
  player_->play();
  EXPECT_FALSE(player_->isOpen());
  run(0.1);
  EXPECT_FALSE(player_->isPlaying()) << "a video that could not be opened does not play";
  EXPECT_TRUE(capture.contains("the player stays black"));
}

TEST_F(VideoPlayerTest, PauseHoldsAndStopGoesBackToTheStart) {
  SW_REQUIRE_MEDIA_FIXTURES();
  player_->setFile(sw::testing::mediaFixture("red_blue.mp4"));
  player_->play();
  run(1.5);
  player_->pause();
  uint64_t version = player_->texture()->version();
  run(1.0);
  EXPECT_FALSE(player_->isPlaying());
  EXPECT_EQ(seen(), Seen::Blue);
  EXPECT_NEAR(player_->time(), 1.5, 1e-3);
  EXPECT_EQ(player_->texture()->version(), version);
  // Play goes on from the paused time.
  player_->play();
  run(0.2);
  EXPECT_NEAR(player_->time(), 1.7, 1e-3);
  player_->stop();
  EXPECT_FALSE(player_->isPlaying());
  EXPECT_EQ(player_->time(), 0.0);
  EXPECT_EQ(seen(), Seen::Red);
  player_->play();
  run(0.3);
  EXPECT_EQ(seen(), Seen::Red);
}

TEST_F(VideoPlayerTest, LoopingWrapsAndOtherwiseTheLastPictureStays) {
  SW_REQUIRE_MEDIA_FIXTURES();
  for (const char* file : {"red_blue.mp4", "red_blue_h264.mp4"}) {
    SCOPED_TRACE(file);
    player_->setFile(sw::testing::mediaFixture(file));
    double len = player_->length();
    player_->setLooping(true);
    player_->play();
    run(len + 0.5);
    EXPECT_TRUE(player_->isPlaying());
    EXPECT_EQ(seen(), Seen::Red);
    EXPECT_NEAR(player_->time(), 0.5, 1.0 / 60 + 1e-6);
    run(len);
    EXPECT_EQ(seen(), Seen::Red);

    player_->stop();
    player_->setLooping(false);
    player_->play();
    run(len + 0.5);
    EXPECT_FALSE(player_->isPlaying());
    EXPECT_EQ(seen(), Seen::Blue);
    EXPECT_EQ(player_->time(), len);
    // Played again after its end, it starts over.
    player_->play();
    run(0.3);
    EXPECT_TRUE(player_->isPlaying());
    EXPECT_EQ(seen(), Seen::Red);
  }
}

TEST_F(VideoPlayerTest, MissingOrDamagedFileStaysBlackWithALogLine) {
  auto dir = std::filesystem::temp_directory_path() / ("sw_video_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "garbage.mp4") << std::string(5000, 'x');
  for (auto path : {(dir / "absent.mp4").string(), (dir / "garbage.mp4").string()}) {
    SCOPED_TRACE(path);
    log::Capture logs;
    player_->setFile(path);
    EXPECT_TRUE(logs.contains("video: cannot open")) << logs.text();
    EXPECT_FALSE(player_->isOpen());
    player_->play();
    run(0.5);
    EXPECT_FALSE(player_->isPlaying());
    EXPECT_EQ(player_->length(), 0.0);
    ASSERT_GT(player_->texture()->width(), 0);
    EXPECT_EQ(seen(), Seen::Black);
  }
  std::filesystem::remove_all(dir);
}

// A copy cut short still opens (its index comes first) but its pictures stop before its length: said once,
// naming the file, while it plays what it has. A whole file says nothing.
TEST_F(VideoPlayerTest, AFileCutShortIsSaidOnce) {
  SW_REQUIRE_MEDIA_FIXTURES();
  std::ifstream in(sw::testing::mediaFixture("red_blue_faststart.mp4"), std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto dir = std::filesystem::temp_directory_path() / ("sw_video_cut_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "cut.mp4", std::ios::binary) << whole.substr(0, whole.size() * 6 / 10);
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut);
    const std::string path =
        cut ? (dir / "cut.mp4").string() : sw::testing::mediaFixture("red_blue_faststart.mp4");
    log::Capture logs;
    player_->setFile(path);
    ASSERT_TRUE(player_->isOpen());
    EXPECT_NEAR(player_->length(), 2.0, 0.11);
    player_->setLooping(true);
    player_->play();
    run(4.5);
    EXPECT_EQ(count(logs.text(), "is damaged: its pictures stop at"), cut ? 1 : 0) << logs.text();
    if (cut) {
      EXPECT_TRUE(logs.contains(path)) << logs.text();
    }
  }
  std::filesystem::remove_all(dir);
}

// A stream without a known length ends, or loops, when its pictures run out.
TEST_F(VideoPlayerTest, StreamWithoutALengthEndsWithItsPictures) {
  SW_REQUIRE_MEDIA_FIXTURES();
  for (bool looping : {false, true}) {
    SCOPED_TRACE(looping);
    player_->setFile(sw::testing::mediaFixture("red_raw.h264"));
    ASSERT_TRUE(player_->isOpen());
    EXPECT_EQ(player_->length(), 0.0);
    player_->setLooping(looping);
    player_->play();
    run(1.5);
    EXPECT_EQ(player_->isPlaying(), looping);
    EXPECT_EQ(seen(), Seen::Red);
    if (looping) {
      EXPECT_LT(player_->time(), 1.0);
    }
  }
}

// A video is a file: locations through FFmpeg's other protocols (network, pieces of files) are refused.
TEST_F(VideoPlayerTest, OnlyPlainFilesAreOpened) {
  SW_REQUIRE_MEDIA_FIXTURES();
  std::string file = sw::testing::mediaFixture("red_blue.mp4");
  for (const std::string& location :
       {"subfile,,start,0,end,0,,:" + file, std::string("http://127.0.0.1:9/a.mp4")}) {
    SCOPED_TRACE(location);
    log::Capture logs;
    player_->setFile(location);
    EXPECT_FALSE(player_->isOpen());
    EXPECT_TRUE(logs.contains("video: cannot open"));
  }
  player_->setFile(file);
  EXPECT_TRUE(player_->isOpen());
}

}  // namespace
}  // namespace sw::video
