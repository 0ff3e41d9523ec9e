#include "platform/audio/audio_clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "media_fixtures.h"
#include "platform/audio/mp3_frames.h"
#include "platform/engine/log.h"

namespace sw::audio {
namespace {

using sw::testing::mediaFixture;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<int16_t> readFrames(ClipReader& reader, int channels, int frames) {
  std::vector<int16_t> out(size_t(frames) * size_t(channels));
  int got = 0;
  while (got < frames) {
    int n = reader.read(out.data() + size_t(got) * size_t(channels), frames - got);
    if (n == 0) break;
    got += n;
  }
  out.resize(size_t(got) * size_t(channels));
  return out;
}

class TempDir {
 public:
  TempDir() {
    path_ = std::filesystem::temp_directory_path() /
            ("sw_audio_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name, const std::string& bytes) const {
    auto p = (path_ / name).string();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

// Every fixture, decoded from its file, from memory and streamed, has the length, rate and channels that
// ffprobe finds (encoder delay and padding removed).
TEST(AudioClipDecode, LengthRateAndChannelsAgreeWithFfprobe) {
  SW_REQUIRE_MEDIA_FIXTURES();
  auto probed = sw::testing::probedAudio();
  ASSERT_GE(probed.size(), 8u);
  for (auto& [file, expect] : probed) {
    SCOPED_TRACE(file);
    std::string path = mediaFixture(file);
    ClipLoadOptions decoded{-1};
    ClipLoadOptions streamed{0};
    for (auto clip : {AudioClip::load(path, decoded), AudioClip::decode(readAll(path), file, decoded),
                      AudioClip::load(path, streamed), AudioClip::decode(readAll(path), file, streamed)}) {
      EXPECT_EQ(clip->sampleRate(), expect.rate);
      EXPECT_EQ(clip->channels(), expect.channels);
      // Within one MPEG frame (1152 samples) of what ffprobe decodes.
      EXPECT_NEAR(double(clip->frames()), double(expect.samples), 1152.0);
      EXPECT_NEAR(clip->length(), double(expect.samples) / expect.rate, 1152.0 / expect.rate);
    }
  }
}

TEST(AudioClipDecode, ShortClipsAreDecodedAndLongOnesStreamed) {
  SW_REQUIRE_MEDIA_FIXTURES();
  auto effect = AudioClip::load(mediaFixture("mono22_cbr.mp3"));
  EXPECT_FALSE(effect->streamed());
  EXPECT_EQ(effect->samples().size(), size_t(effect->frames()));

  auto story = AudioClip::load(mediaFixture("long_mono.mp3"));
  EXPECT_TRUE(story->streamed());
  EXPECT_TRUE(story->samples().empty());
  // Streamed from the file, the clip keeps nothing in memory; from memory it keeps the MP3 data only.
  EXPECT_EQ(story->memoryBytes(), 0u);
  std::string bytes = readAll(mediaFixture("long_mono.mp3"));
  auto fromBytes = AudioClip::decode(bytes, "long_mono.mp3");
  EXPECT_TRUE(fromBytes->streamed());
  EXPECT_EQ(fromBytes->memoryBytes(), bytes.size());
}

// A streamed clip read from anywhere gives the samples of the whole decode at that place.
TEST(AudioClipDecode, StreamedReaderSeeksToTheSamplesOfTheFullDecode) {
  SW_REQUIRE_MEDIA_FIXTURES();
  auto full = AudioClip::load(mediaFixture("long_mono.mp3"), {-1});
  auto streamedFromFile = AudioClip::load(mediaFixture("long_mono.mp3"), {0});
  auto streamedFromMemory = AudioClip::decode(readAll(mediaFixture("long_mono.mp3")), "long", {0});
  ASSERT_EQ(full->frames(), streamedFromFile->frames());
  const auto& ref = full->samples();
  for (auto* clip : {streamedFromFile.get(), streamedFromMemory.get()}) {
    auto reader = clip->openReader();
    for (int64_t at : {int64_t(20 * 22050 + 123), int64_t(3 * 22050), int64_t(0), full->frames() - 500}) {
      SCOPED_TRACE(at);
      ASSERT_TRUE(reader->seek(at));
      auto got = readFrames(*reader, 1, 2000);
      ASSERT_EQ(int64_t(got.size()), std::min<int64_t>(2000, full->frames() - at));
      int maxDiff = 0;
      for (size_t i = 0; i < got.size(); ++i)
        maxDiff = std::max(maxDiff, std::abs(got[i] - ref[size_t(at) + i]));
      EXPECT_LE(maxDiff, 1);  // one step of rounding at most
    }
    // Past the end: clamped, nothing more to read.
    ASSERT_TRUE(reader->seek(full->frames() + 1000));
    EXPECT_TRUE(readFrames(*reader, 1, 10).empty());
  }
}

TEST(AudioClipDecode, MissingOrUndecodableInputGivesAnEmptyClipAndALogLine) {
  TempDir dir;
  std::mt19937 rng(7);
  std::string noise(20000, '\0');
  for (char& c : noise) c = char(rng());
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"text", "{\"titre\": \"not a sound\"}\n"},
      {"noise", noise},
      {"png header", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(400, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool fromFile : {true, false}) {
      log::Capture logs;
      auto clip =
          fromFile ? AudioClip::load(dir.file("x.mp3", c.bytes)) : AudioClip::decode(c.bytes, "x.mp3");
      ASSERT_TRUE(clip);
      EXPECT_EQ(clip->length(), 0.f);
      EXPECT_EQ(clip->frames(), 0);
      EXPECT_TRUE(logs.contains("cannot decode") && logs.contains("x.mp3")) << logs.text();
      // A reader of an empty clip reads nothing.
      auto reader = clip->openReader();
      int16_t buf[16];
      EXPECT_EQ(reader->read(buf, 8), 0);
    }
  }
  log::Capture logs;
  auto missing = AudioClip::load(dir.file("x.mp3", "") + ".absent");
  EXPECT_EQ(missing->length(), 0.f);
  EXPECT_TRUE(logs.contains("cannot decode")) << logs.text();
}

// A file cut short keeps the part that decodes.
TEST(AudioClipDecode, TruncatedFileKeepsWhatDecodes) {
  SW_REQUIRE_MEDIA_FIXTURES();
  std::string bytes = readAll(mediaFixture("stereo44_cbr.mp3"));
  auto whole = AudioClip::decode(bytes, "whole");
  auto half = AudioClip::decode(bytes.substr(0, bytes.size() / 2), "half");
  EXPECT_GT(half->length(), whole->length() * 0.35f);
  EXPECT_LT(half->length(), whole->length() * 0.65f);
  auto halfStreamed = AudioClip::decode(bytes.substr(0, bytes.size() / 2), "half", {0});
  EXPECT_NEAR(halfStreamed->length(), half->length(), 1152.0 / 44100);
}

// Bytes flipped or cut anywhere in an MP3: decoding and streaming keep to the measured length, never crash.
TEST(AudioClipDecode, DamagedBytesStayWithinTheMeasuredLength) {
  SW_REQUIRE_MEDIA_FIXTURES();
  const std::string original = readAll(mediaFixture("stereo44_vbr.mp3"));
  std::mt19937 rng(11);
  log::Capture quiet;
  for (int round = 0; round < 40; ++round) {
    std::string bytes = original;
    for (int k = 0; k < 1 + round % 30; ++k) bytes[rng() % bytes.size()] = char(rng());
    if (round % 4 == 3) bytes.resize(rng() % bytes.size());
    for (double streamAbove : {-1.0, 0.0}) {
      auto clip = AudioClip::decode(bytes, "damaged", {streamAbove});
      if (clip->frames() == 0) continue;
      ASSERT_GT(clip->sampleRate(), 0);
      ASSERT_TRUE(clip->channels() == 1 || clip->channels() == 2);
      auto reader = clip->openReader();
      auto all = readFrames(*reader, clip->channels(), int(clip->frames()) + 5000);
      EXPECT_LE(int64_t(all.size()), clip->frames() * clip->channels()) << "round " << round;
      reader->seek(clip->frames() / 2);
      readFrames(*reader, clip->channels(), 3000);
    }
  }
}

// A flipped bit in a frame header makes the decoder skip frames without an error: the clip is still made, and
// the damage is said once, naming the file, at the time into the sound where it lies. Sound files, their tags
// and a file cut in its last frame say nothing.
TEST(AudioClipDecode, ABrokenFrameHeaderIsSaidOnceWithTheFile) {
  SW_REQUIRE_MEDIA_FIXTURES();
  TempDir dir;
  for (const auto& entry : std::filesystem::directory_iterator(mediaFixture(""))) {
    if (entry.path().extension() != ".mp3") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string bytes = readAll(entry.path().string());
    EXPECT_EQ(mp3FrameProblem(bytes), "");
    EXPECT_EQ(mp3FrameProblem(bytes.substr(0, bytes.size() - 7)), "");
  }
  std::string bytes = readAll(mediaFixture("long_mono.mp3"));
  size_t at = bytes.size() / 2;
  while (!(uint8_t(bytes[at]) == 0xFF && (uint8_t(bytes[at + 1]) & 0xE0) == 0xE0)) ++at;
  ASSERT_EQ(mp3FrameProblem(bytes.substr(at)), "") << "not a frame header at " << at;
  bytes[at + 2] = char(bytes[at + 2] ^ 0x04);  // the sample rate
  EXPECT_NE(mp3FrameProblem(bytes).find("a broken frame header at byte " + std::to_string(at)),
            std::string::npos)
      << mp3FrameProblem(bytes);
  for (bool fromFile : {true, false}) {
    log::Capture logs;
    auto clip =
        fromFile ? AudioClip::load(dir.file("story.mp3", bytes)) : AudioClip::decode(bytes, "story.mp3");
    EXPECT_GT(clip->length(), 20.f);
    EXPECT_EQ(std::count(logs.text().begin(), logs.text().end(), '\n'), 1) << logs.text();
    EXPECT_TRUE(logs.contains("story.mp3 is damaged (a broken frame header at byte")) << logs.text();
  }
}

// A streamed file that is replaced after loading plays silence (with a log line) instead of garbage.
TEST(AudioClipDecode, StreamedFileThatChangedPlaysSilence) {
  SW_REQUIRE_MEDIA_FIXTURES();
  TempDir dir;
  std::string bytes = readAll(mediaFixture("long_mono.mp3"));
  std::string path = dir.file("story.mp3", bytes);
  auto clip = AudioClip::load(path, {0});
  ASSERT_GT(clip->length(), 20.f);
  dir.file("story.mp3", bytes.substr(0, 1000));
  log::Capture logs;
  auto reader = clip->openReader();
  EXPECT_TRUE(readFrames(*reader, 1, 100).empty());
  EXPECT_TRUE(logs.contains("cannot stream")) << logs.text();
}

}  // namespace
}  // namespace sw::audio
