#include <gtest/gtest.h>

#include "app/snapshot.h"
#include "media_fixtures.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/engine.h"

namespace sw::audio {
namespace {

// The fields of the page's audio source in a snapshot of the running application.
Json sourceInSnapshot(const Engine& engine) {
  Json snap = app::takeSnapshot(engine);
  for (auto& node : snap["nodes"])
    if (node["path"] == "Page") return node["components"]["AudioSource"];
  ADD_FAILURE() << "no node Page in the snapshot";
  return Json::object();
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

  // The first frame starts the source after mixing; from then on each frame plays its 1/60 s.
  engine.frame(1.0 / 60);
  Json first = sourceInSnapshot(engine);
  EXPECT_EQ(first["clip"], sw::testing::mediaFixture("mono22_cbr.mp3"));
  EXPECT_EQ(first["isPlaying"], true);
  EXPECT_EQ(first["time"], 0.0);
  double length = first["length"];
  EXPECT_NEAR(length, 2.5, 1e-6);

  for (int second = 1; second <= 2; ++second) {
    for (int i = 0; i < 60; ++i) engine.frame(1.0 / 60);
    Json now = sourceInSnapshot(engine);
    EXPECT_NEAR(double(now["time"]), second, 1e-4);
    EXPECT_EQ(now["isPlaying"], true);
  }
  for (int i = 0; i < 60; ++i) engine.frame(1.0 / 60);
  Json end = sourceInSnapshot(engine);
  EXPECT_EQ(end["isPlaying"], false);
  EXPECT_NEAR(double(end["time"]), length, 1e-6);
}

}  // namespace
}  // namespace sw::audio
