#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>

#include "media_fixtures.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/engine.h"

namespace sw::audio {
namespace {

// Keeps the fields a component writes, as a snapshot does.
class Fields : public FieldSink {
 public:
  void field(std::string_view name, bool v) override { values[std::string(name)] = v ? 1.0 : 0.0; }
  void field(std::string_view name, int64_t v) override { values[std::string(name)] = double(v); }
  void field(std::string_view name, double v) override { values[std::string(name)] = v; }
  void field(std::string_view name, std::string_view v) override { texts[std::string(name)] = std::string(v); }
  void field(std::string_view, Vec3) override {}
  void field(std::string_view, Color) override {}
  void field(std::string_view, const std::vector<int64_t>&) override {}
  std::map<std::string, double> values;
  std::map<std::string, std::string> texts;
};

Fields snapshot(const Scene& scene) {
  Fields f;
  scene.find("Page")->getComponent<AudioSource>()->describe(f);
  return f;
}

// A headless run of a scene whose page plays an MP3 as it starts: the position follows game time and the
// source stops at the end with the position at the clip's length.
TEST(AudioSceneRun, ClipPlaysToItsEndOnTheDeterministicClock) {
  SW_REQUIRE_MEDIA_FIXTURES();
  Engine engine;
  installAudioMixer(engine, {AudioOutputMode::Offline});
  engine.registerScene(0, "listen", [](Scene& scene) {
    auto* source = scene.createNode("Page")->addComponent<AudioSource>();
    source->setClip(AudioClip::load(sw::testing::mediaFixture("mono22_cbr.mp3")));
    source->setPlayOnStart(true);
  });
  engine.loadScene(0);
  Scene& scene = *engine.activeScene();

  // The first frame starts the source after mixing; from then on each frame plays its 1/60 s.
  engine.frame(1.0 / 60);
  auto first = snapshot(scene);
  EXPECT_EQ(first.texts["clip"], sw::testing::mediaFixture("mono22_cbr.mp3"));
  EXPECT_EQ(first.values["isPlaying"], 1.0);
  EXPECT_EQ(first.values["time"], 0.0);
  double length = first.values["length"];
  EXPECT_NEAR(length, 2.5, 1e-6);

  for (int second = 1; second <= 2; ++second) {
    for (int i = 0; i < 60; ++i) engine.frame(1.0 / 60);
    auto now = snapshot(scene);
    EXPECT_NEAR(now.values["time"], second, 1e-4);
    EXPECT_EQ(now.values["isPlaying"], 1.0);
  }
  for (int i = 0; i < 60; ++i) engine.frame(1.0 / 60);
  auto end = snapshot(scene);
  EXPECT_EQ(end.values["isPlaying"], 0.0);
  EXPECT_NEAR(end.values["time"], length, 1e-6);
}

}  // namespace
}  // namespace sw::audio
