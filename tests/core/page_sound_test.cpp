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

}  // namespace
}  // namespace sw::core
