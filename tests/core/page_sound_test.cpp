// The page sound pattern: one source, clips played on it as they arrive, nothing on a page that is gone.
#include "core/page_sound.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/tools.h"
#include "platform/audio/audio_mixer.h"
#include "platform/engine/engine.h"
#include "platform/storage/storage.h"

namespace sw::core {
namespace {

class PageSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    storage::setStreamingAssetsPath(std::filesystem::temp_directory_path().string());
    audio::installAudioMixer(engine);
    engine.registerScene(0, "a", [this](Scene& s) {
      s.createNode("Tools")->addComponent<Tools>();
      page = s.createNode("Page");
    });
    engine.loadScene(0);
    // Every load yields one second of silence, whatever the file.
    Tools::setAudioDecoder([](const std::string&, const std::string& name) {
      return audio::AudioClip::fromSamples(std::vector<int16_t>(44100, 0), 44100, 1, name);
    });
  }
  void TearDown() override { Tools::setAudioDecoder(nullptr); }
  Engine engine;
  Node* page = nullptr;
};

TEST_F(PageSoundTest, PlaysTheLoadedClipOnTheSourceWithVolumeOneAndTheLoopFlag) {
  PageSound sound;
  audio::AudioSource* source = sound.initSound(*page);
  EXPECT_FALSE(source->playOnStart());
  sound.playSound("sounds/ui/bigbutton.mp3", true);
  EXPECT_FALSE(source->isPlaying());
  engine.frame(1.0 / 60);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_TRUE(source->loop());
  EXPECT_FLOAT_EQ(source->volume(), 1);
  ASSERT_NE(source->clip(), nullptr);
  EXPECT_EQ(source->clip()->name(), "sounds/ui/bigbutton.mp3");
}

TEST_F(PageSoundTest, AClipArrivingAfterThePageIsGoneIsDropped) {
  PageSound sound;
  sound.initSound(*page);
  sound.playSound("sounds/ui/bigbutton.mp3", false);
  page->destroy();
  engine.frame(1.0 /
               60);  // the page is freed at the end of this frame, before the load's next-frame delivery
  engine.frame(1.0 / 60);
  EXPECT_EQ(sound.audioSource(), nullptr);
}

TEST_F(PageSoundTest, OptionsSetTheVolumesForbidLoopingAndSeeEveryClip) {
  struct Case {
    PageSoundOptions options;
    bool askedLoop;
    bool loops;
    float volume;
  };
  std::vector<std::string> seen;
  auto played = [&](const audio::AudioClipPtr& clip) { seen.push_back(clip ? clip->name() : "none"); };
  const Case cases[] = {
      {{.loopVolume = 0.35f}, true, true, 0.35f},  // music
      {{.loopVolume = 0.35f}, false, false, 1},    // an effect on the same page
      {{.volume = 0.35f, .loopVolume = 0.35f}, false, false, 0.35f},
      {{.neverLoop = true}, true, false, 1},
  };
  for (const Case& c : cases) {
    PageSoundOptions options = c.options;
    options.played = played;
    PageSound sound(options);
    audio::AudioSource* source = sound.initSound(*page);
    sound.playSound("sounds/ui/bigbutton.mp3", c.askedLoop);
    engine.frame(1.0 / 60);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(source->loop(), c.loops);
    EXPECT_FLOAT_EQ(source->volume(), c.volume);
  }
  EXPECT_EQ(seen.size(), std::size(cases));
}

}  // namespace
}  // namespace sw::core
