/*
 * Plays sounds through the engine's frame loop and checks positions, playing state and the samples
 * the mixer captured. In most tests the fixture supplies an engine with an offline mixer and one
 * node; a test adds sources to that node, calls run() to advance game time, then reads the source
 * or the capture. A frame of 1/60 s mixes 735 stereo pairs at 44100 Hz, so expected sizes and
 * positions follow from the number of frames. Clips of one constant value make the expected level
 * a plain sum of value times volume. The closing tests cover output through SDL and the volumes of
 * the buses.
 */
#include "platform/audio/audio_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "media_fixtures.h"
#include "platform/audio/audio_mixer.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace sw::audio {
namespace {

using sw::testing::mediaFixture;

// The value is scaled by 32768 and cut to a whole number: 0.5 gives exactly 16384, while 0.1 gives
// 3276. It must stay below 1, since 1 would give 32768, one past the largest int16_t.
AudioClipPtr constantClip(float value, double seconds, int rate = 44100, int channels = 1) {
  auto frames = size_t(std::llround(seconds * rate));
  return AudioClip::fromSamples(std::vector<int16_t>(frames * size_t(channels), int16_t(value * 32768)), rate,
                                channels, "constant");
}

// Needs at least one sample at or after from, because the number of samples is the divisor.
double rms(const std::vector<float>& v, size_t from = 0) {
  double sum = 0;
  for (size_t i = from; i < v.size(); ++i) sum += double(v[i]) * v[i];
  return std::sqrt(sum / double(v.size() - from));
}

// One scene with one node, the offline mixer, and frames of 1/60 s.
class AudioSourceTest : public ::testing::Test {
 protected:
  // The scene has to be loaded before the node is made, as the node is created in the active
  // scene. Scene 1 is there for the test that changes scenes.
  void SetUp() override {
    engine_.registerScene(0, "audio", [](Scene&) {});
    engine_.registerScene(1, "next", [](Scene&) {});
    engine_.loadScene(0);
    mixer_ = installAudioMixer(engine_);
    node_ = engine_.activeScene()->createNode("page");
  }
  // Every source goes on the same node, so switching that node off affects all of them. The source
  // is returned stopped; the test starts it.
  AudioSource* addSource(AudioClipPtr clip, float volume = 1) {
    auto* s = node_->addComponent<AudioSource>();
    s->setClip(std::move(clip));
    s->setVolume(volume);
    return s;
  }
  // Time is rounded to whole frames: 0.25 s is 15 frames, 0.05 s is 3, and 0 runs none, which lets
  // a test look at a source before anything is mixed.
  void run(double seconds) {
    for (auto n = std::llround(seconds * 60); n > 0; --n) engine_.frame(1.0 / 60);
  }

  // The mixer and node are held as plain pointers that the fixture does not delete. The node
  // belongs to scene 0 and must not be used once another scene is loaded.
  Engine engine_;
  AudioMixer* mixer_ = nullptr;
  Node* node_ = nullptr;
};

TEST_F(AudioSourceTest, PlayPausePositionAndEndOfClip) {
  auto* s = addSource(constantClip(0.1f, 1.0));
  struct Step {
    const char* what;
    std::function<void()> action;
    double run;
    float position;
    bool playing;
  };
  // All steps act on one source and each starts from the state the previous one left, so their
  // order matters. For example, play, pause and play again with 0.25 s each give 0.25, 0.25 and
  // 0.5.
  const Step steps[] = {
      {"new source", [] {}, 0.1, 0.f, false},
      {"play", [&] { s->play(); }, 0.25, 0.25f, true},
      {"pause holds the position", [&] { s->pause(); }, 0.25, 0.25f, false},
      {"play goes on from there", [&] { s->play(); }, 0.25, 0.5f, true},
      {"pause then resume",
       [&] {
         // The position held by the pause is 0.5, so 0.1 s after resuming it is 0.6.
         s->pause();
         s->resume();
       },
       0.1, 0.6f, true},
      {"move while playing", [&] { s->setPosition(0.9f); }, 0.05, 0.95f, true},
      {"plays to the end and stops there", [] {}, 0.2, 1.f, false},
      {"play at the end starts again", [&] { s->play(); }, 0.1, 0.1f, true},
      {"play while playing cuts off and restarts", [&] { s->play(); }, 0.05, 0.05f, true},
      {"stop rewinds", [&] { s->stop(); }, 0.1, 0.f, false},
      {"moved while stopped", [&] { s->setPosition(0.7f); }, 0.1, 0.7f, false},
      {"play from the moved position", [&] { s->play(); }, 0.1, 0.8f, true},
      {"position is clamped to the clip", [&] { s->setPosition(5.f); }, 0, 1.f, true},
      {"and the clip then ends", [] {}, 1.0 / 60, 1.f, false},
      {"below 0 is 0", [&] { s->setPosition(-3.f); }, 0, 0.f, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.action();
    // With a run of 0 the source moved past the end stands at 1.0 and still counts as playing,
    // because only mixing a frame ends it. The next step runs that one frame.
    run(step.run);
    EXPECT_NEAR(s->position(), step.position, 1e-4);
    EXPECT_EQ(s->isPlaying(), step.playing);
  }
}

TEST_F(AudioSourceTest, EndOfClipLeavesThePositionExactlyAtTheLength) {
  auto* s = addSource(constantClip(0.1f, 0.5));
  s->play();
  run(1);
  EXPECT_FALSE(s->isPlaying());
  // Compared exactly, not within a tolerance, so callers can test for the end with position() ==
  // length().
  EXPECT_EQ(s->position(), s->clip()->length());
}

TEST_F(AudioSourceTest, LoopingWrapsAndKeepsPlaying) {
  auto* s = addSource(constantClip(0.1f, 0.5));
  s->setLoop(true);
  s->play();
  // 1.2 s over a clip of 0.5 s is two full passes and 0.2 s of the third.
  run(1.2);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->position(), 0.2f, 1e-4);
  // Turning the loop off lets it end at the next pass.
  s->setLoop(false);
  // 0.3 s of the current pass is left, so 0.4 s takes the source past its end.
  run(0.4);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->position(), 0.5f);
}

TEST_F(AudioSourceTest, SetClipCutsOffAndWithoutAClipNothingPlays) {
  auto* s = addSource(constantClip(0.1f, 1.0));
  s->play();
  run(0.5);
  s->setClip(constantClip(0.2f, 2.0));
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->position(), 0.f);
  s->play();
  // After 1.5 s the old clip of 1 s would have ended; still playing shows that the new clip of 2 s
  // is the one in use.
  run(1.5);
  EXPECT_TRUE(s->isPlaying());

  // A null pointer and a clip without samples must behave alike: play() has no lasting effect and
  // the position stays 0.
  for (AudioClipPtr nothing : {AudioClipPtr(), AudioClip::empty("missing.mp3")}) {
    s->setClip(nothing);
    s->play();
    run(0.1);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->position(), 0.f);
  }
}

// Two sources at volumes 1 and 0.35 add up; the sum is clipped at full scale.
TEST_F(AudioSourceTest, MixOfTwoSourcesHasTheExpectedLevels) {
  mixer_->setCapture(true);
  auto* a = addSource(constantClip(0.5f, 1.0), 1.f);
  auto* b = addSource(constantClip(0.5f, 1.0), 0.35f);
  struct Case {
    bool playA, playB;
    float level;
  };
  for (const Case& c : {Case{true, false, 0.5f}, Case{false, true, 0.175f}, Case{true, true, 0.675f}}) {
    SCOPED_TRACE(c.level);
    // Both sources are stopped first, so one started for the previous case cannot sound in this
    // one.
    a->stop();
    b->stop();
    if (c.playA) a->play();
    if (c.playB) b->play();
    mixer_->clearCapture();
    run(0.2);
    // 0.2 s is 12 frames of 735 pairs, 8820 pairs or 17640 floats. The exact size also shows that
    // the capture holds this case alone.
    ASSERT_EQ(mixer_->captured().size(), size_t(0.2 * 44100) * 2);
    for (float v : mixer_->captured()) ASSERT_NEAR(v, c.level, 1e-5);
  }
  a->setVolume(1);
  b->setVolume(1);
  // Two sources at 0.5 only just reach 1.0; the third makes the sum 1.5, which has to be clipped.
  auto* c = addSource(constantClip(0.5f, 1.0), 1.f);
  a->play();
  b->play();
  c->play();
  mixer_->clearCapture();
  run(0.1);
  for (float v : mixer_->captured()) ASSERT_EQ(v, 1.f);
  EXPECT_EQ(mixer_->lastPeak(), 1.f);
}

// The same holds for decoded MP3 sound: a volume of 0.35 gives 0.35 of the level.
TEST_F(AudioSourceTest, VolumeScalesTheLevelOfAnMp3) {
  SW_REQUIRE_MEDIA_FIXTURES();
  auto clip = AudioClip::load(mediaFixture("stereo44_cbr.mp3"));
  auto* s = addSource(clip);
  mixer_->setCapture(true);
  double level[2];
  float volumes[2] = {1.f, 0.35f};
  for (int i = 0; i < 2; ++i) {
    s->setVolume(volumes[i]);
    // Both passes start at 0 so that they measure the same second of sound; otherwise the ratio
    // would also reflect differences in the music.
    s->setPosition(0);
    s->play();
    mixer_->clearCapture();
    run(1);
    level[i] = rms(mixer_->captured());
  }
  // The first level must be well above silence, or the ratio below would say nothing.
  EXPECT_GT(level[0], 0.03);
  EXPECT_NEAR(level[1] / level[0], 0.35, 1e-3);
}

// Mono goes to both channels, stereo keeps its sides, other rates are resampled in time.
TEST_F(AudioSourceTest, ChannelsAndSampleRates) {
  mixer_->setCapture(true);
  std::vector<int16_t> stereo;
  // 4410 frames last 0.1 s, longer than the 0.05 s played. 8192 / 32768 gives the expected 0.25,
  // with the opposite sign on the right.
  for (int i = 0; i < 4410; ++i) {
    stereo.push_back(8192);
    stereo.push_back(-8192);
  }
  auto* s = addSource(AudioClip::fromSamples(stereo, 44100, 2, "lr"));
  s->play();
  run(0.05);
  const auto& out = mixer_->captured();
  EXPECT_FLOAT_EQ(out[0], 0.25f);
  EXPECT_FLOAT_EQ(out[1], -0.25f);

  // A ramp at 22050 Hz: every second output frame falls between two clip frames.
  std::vector<int16_t> ramp(22050);
  // Sample i holds the value i, so a captured level tells which place in the clip was played.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(i % 30000);
  s->setClip(AudioClip::fromSamples(ramp, 22050, 1, "ramp"));
  s->play();
  mixer_->clearCapture();
  run(0.5);
  EXPECT_NEAR(s->position(), 0.5f, 1e-4);
  const auto& r = mixer_->captured();
  ASSERT_EQ(r.size(), size_t(22050) * 2);
  for (size_t frame = 100; frame < 110; ++frame) {
    // Output frame 100 falls on clip frame 50, and frame 101 halfway between 50 and 51, so it
    // expects 50.5 / 32768. This holds only if the mixer interpolates between neighbours.
    float expect = float(frame) / 2 / 32768.f;
    EXPECT_NEAR(r[2 * frame], expect, 1e-6);
    EXPECT_EQ(r[2 * frame], r[2 * frame + 1]);
  }
}

// However game time is cut into frames, the mixer produces the same number of frames.
TEST_F(AudioSourceTest, MixedFramesFollowGameTimeExactly) {
  for (int i = 0; i < 600; ++i) engine_.frame(1.0 / 60);
  EXPECT_NEAR(double(mixer_->framesMixed()), 10 * 44100, 2);
  AudioMixer alone;
  // One step of 0.0037 s is 163.17 output frames. Dropping the fraction each time would lose about
  // 170 frames over the 1000 steps, so the remainder has to be carried over.
  for (int i = 0; i < 1000; ++i) alone.advance(0.0037);
  EXPECT_EQ(alone.framesMixed(), std::llround(3.7 * 44100));
}

// A streamed story moved to 20 s plays the samples found there in the whole decode.
TEST_F(AudioSourceTest, SeekingAStreamedClip) {
  SW_REQUIRE_MEDIA_FIXTURES();
  auto full = AudioClip::load(mediaFixture("long_mono.mp3"), {-1});
  auto streamed = AudioClip::load(mediaFixture("long_mono.mp3"));
  ASSERT_TRUE(streamed->streamed());
  auto* s = addSource(streamed);
  mixer_->setCapture(true);
  s->play();
  // Playing from the start first makes the jump to 20 s a seek in a running stream, not just a
  // first read.
  run(0.5);
  s->setPosition(20.f);
  mixer_->clearCapture();
  run(0.5);
  EXPECT_NEAR(s->position(), 20.5f, 1e-3);
  const auto& out = mixer_->captured();
  const auto& ref = full->samples();
  // Output frames 2k sit exactly on clip frames 20 s * 22050 + k.
  float maxDiff = 0;
  // The capture is stereo at twice the clip's rate, so clip frame k is at output frame 2k, whose
  // left sample is at 4k. The 10000 frames compared stay within the 11025 that 0.5 s covers.
  for (size_t k = 0; k < 10000; ++k)
    maxDiff = std::max(maxDiff, std::fabs(out[4 * k] - ref[20 * 22050 + k] / 32768.f));
  EXPECT_LE(maxDiff, 1.f / 32768);  // one step of rounding at most
  // Played to its end, the streamed clip stops at its length.
  s->setPosition(s->clip()->length() - 0.2f);
  run(0.5);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->position(), s->clip()->length());
}

TEST_F(AudioSourceTest, InactiveNodeNeitherSoundsNorAdvances) {
  mixer_->setCapture(true);
  auto* s = addSource(constantClip(0.5f, 1.0));
  s->play();
  node_->setActive(false);
  run(0.2);
  EXPECT_EQ(s->position(), 0.f);
  EXPECT_EQ(mixer_->lastPeak(), 0.f);
  // No second play() is needed: the source kept its playing state while the node was off and
  // starts from 0 now.
  node_->setActive(true);
  run(0.2);
  EXPECT_NEAR(s->position(), 0.2f, 1e-4);
}

TEST_F(AudioSourceTest, SourcesEndWithTheirScene) {
  auto* s = addSource(constantClip(0.5f, 5.0));
  // This second source is never started, yet it counts in all(), which lists sources whether or
  // not they play.
  node_->addComponent<AudioSource>()->setClip(s->clip());
  s->play();
  run(0.1);
  EXPECT_EQ(AudioSource::all().size(), 2u);
  // Loading the scene ends the sources of the old one, so s and node_ are not touched after this.
  engine_.loadScene(1);
  EXPECT_TRUE(AudioSource::all().empty());
  mixer_->setCapture(true);
  run(0.1);
  EXPECT_EQ(mixer_->lastPeak(), 0.f);
}

// A copy of a template carries its clip and settings, not its playback.
TEST_F(AudioSourceTest, TemplateCopyTakesClipAndSettings) {
  auto* s = addSource(constantClip(0.5f, 2.0), 0.35f);
  s->setLoop(true);
  s->play();
  run(0.5);
  // The original is playing at 0.5 s when it is copied, so the checks for a stopped copy at 0 mean
  // something.
  Node* copy = engine_.activeScene()->instantiate(*node_, nullptr);
  auto* c = copy->getComponent<AudioSource>();
  ASSERT_NE(c, nullptr);
  // Compares the pointers: the copy shares the clip itself, not an equal set of samples.
  EXPECT_EQ(c->clip(), s->clip());
  EXPECT_FLOAT_EQ(c->volume(), 0.35f);
  EXPECT_TRUE(c->loop());
  EXPECT_FALSE(c->isPlaying());
  EXPECT_EQ(c->position(), 0.f);
  EXPECT_EQ(AudioSource::all().size(), 2u);
}

TEST_F(AudioSourceTest, VolumeIsClampedToZeroOne) {
  auto* s = addSource(constantClip(0.5f, 1.0));
  // NaN needs its own case because every ordering comparison with it is false, so a simple clamp
  // can let it through; here it must become 0.
  for (auto [given, kept] : {std::pair{2.f, 1.f}, {-1.f, 0.f}, {NAN, 0.f}, {0.35f, 0.35f}}) {
    s->setVolume(given);
    EXPECT_EQ(s->volume(), kept);
  }
}

}  // namespace
}  // namespace sw::audio

namespace sw::audio {
namespace {

// The device output on SDL's silent driver takes the mix; without any usable driver the mixer falls back to
// the offline output, and positions advance all the same.
TEST(AudioDeviceOutput, OpensOnADriverAndFallsBackToOfflineWithout) {
  struct Case {
    const char* driver;
    AudioOutputMode expect;
  };
  for (const Case& c :
       {Case{"dummy", AudioOutputMode::Device}, Case{"no-such-driver", AudioOutputMode::Offline}}) {
    SCOPED_TRACE(c.driver);
    ::setenv("SDL_AUDIODRIVER", c.driver, 1);
    // The driver variable is set and the log capture started before the mixer is installed, since
    // installing it opens the audio output and may write the fallback line.
    log::Capture logs;
    Engine engine;
    engine.registerScene(0, "audio", [](Scene&) {});
    engine.loadScene(0);
    auto* mixer = installAudioMixer(engine, {AudioOutputMode::Device});
    EXPECT_EQ(mixer->mode(), c.expect);
    if (c.expect == AudioOutputMode::Offline) {
      EXPECT_TRUE(logs.contains("mixed offline")) << logs.text();
    }
    auto* s = engine.activeScene()->createNode("page")->addComponent<AudioSource>();
    s->setClip(AudioClip::fromSamples(std::vector<int16_t>(44100, 3000), 44100, 1, "tone"));
    s->play();
    // 30 frames are 0.5 s of game time in either mode, half of the one-second clip.
    for (int i = 0; i < 30; ++i) engine.frame(1.0 / 60);
    EXPECT_NEAR(s->position(), 0.5f, 1e-4);
  }
  ::unsetenv("SDL_AUDIODRIVER");
}

// Buses scale the sources whose clips their rules name; a clip no rule names is an effect.
TEST_F(AudioSourceTest, BusesScaleTheirSourcesOnly) {
  // Bus rules and volumes are set through free functions and outlive the fixture, so the test
  // clears the rules before and after and puts the changed volumes back to 1.
  clearBusRules();
  addBusRule("music/", AudioBus::Music);
  addBusRule("voice/", AudioBus::Voice);
  mixer_->setCapture(true);
  auto clip = [](const char* name) {
    // The name decides the bus: "music/" matches inside "x/music/a.mp3". Each clip has a level of
    // 0.25, so the three together give 0.75.
    return AudioClip::fromSamples(std::vector<int16_t>(44100, int16_t(0.25f * 32768)), 44100, 1, name);
  };
  auto* music = addSource(clip("x/music/a.mp3"));
  auto* voice = addSource(clip("x/voice/b.mp3"));
  auto* fx = addSource(clip("x/fx/c.mp3"));
  EXPECT_EQ(music->bus(), AudioBus::Music);
  EXPECT_EQ(voice->bus(), AudioBus::Voice);
  EXPECT_EQ(fx->bus(), AudioBus::Effects);
  struct Case {
    float musicVolume, effectsVolume, level;
  };
  // The voice bus stays at 1 throughout, so the level is 0.25 * (music + 1 + effects). Music at
  // 0.5 gives 0.25 * 2.5 = 0.625, and with both others at 0 the voice alone leaves 0.25.
  for (Case c :
       {Case{1, 1, 0.75f}, Case{0, 1, 0.5f}, Case{1, 0, 0.5f}, Case{0, 0, 0.25f}, Case{0.5f, 1, 0.625f}}) {
    SCOPED_TRACE(c.level);
    setBusVolume(AudioBus::Music, c.musicVolume);
    setBusVolume(AudioBus::Effects, c.effectsVolume);
    for (auto* s : {music, voice, fx}) s->play();
    mixer_->clearCapture();
    run(0.1);
    for (float v : mixer_->captured()) ASSERT_NEAR(v, c.level, 1e-5);
  }
  setBusVolume(AudioBus::Music, 1);
  setBusVolume(AudioBus::Effects, 1);
  clearBusRules();
}

}  // namespace
}  // namespace sw::audio
