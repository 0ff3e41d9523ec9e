// "Read to me" on the reading page as its builder makes it, with the pack's own narration and timing file,
// on the deterministic clock: the highlight against the voice at every frame of a whole story, the bands on
// the sentence's letters, the end counted as read, a finger holding the scroll, ducking under a word, the
// button stopping it, and a story without timings.
#include "reading/read_along.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/shared_object.h"
#include "core/tools.h"
#include "platform/audio/audio_mixer.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/input/input_system.h"
#include "platform/storage/storage.h"
#include "platform/text/text_engine.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_event_router.h"
#include "reading/lecture_page_controller.h"
#include "scenes/reading_scene.h"

namespace sw::reading {
namespace {

constexpr double kFrame = 1.0 / 60;
constexpr int kStory = 12;
namespace fs = std::filesystem;

struct ReadAlongTest : ::testing::Test {
  Engine engine;
  input::InputSystem& input = input::InputSystem::of(engine);
  ui::UiEventRouter& router = ui::UiEventRouter::install(engine);
  std::vector<std::string> logs;
  int logListener = -1;
  fs::path dataDir;

  void SetUp() override {
    core::SharedObject::resetClassState();
    dataDir = fs::temp_directory_path() / ("storywall-readalong-" + std::to_string(::getpid()));
    fs::remove_all(dataDir);
    fs::create_directories(dataDir);
    storage::setStreamingAssetsPath(STORYWALL_BINARY_DIR "/streaming");
    storage::setPersistentDataPath(dataDir.string());
    text::TextEngine::shared().loadFontTableFromStreamingAssets();
    audio::installAudioMixer(engine);
    // The lines a reader of the log sees (debug lines left out).
    logListener = log::addListener([this](log::Level level, std::string_view m) {
      if (level != log::Level::Debug) logs.emplace_back(m);
    });
    engine.registerScene(0, "home", [](Scene& s) { s.createNode("home"); });
    engine.registerScene(3, "reading", scenes::buildReading);
  }
  void TearDown() override {
    log::removeListener(logListener);
    core::SharedObject::resetClassState();
    storage::setStreamingAssetsPath(STORYWALL_BINARY_DIR "/streaming");
    fs::remove_all(dataDir);
  }

  void open(int assetId) {
    core::SharedObject::setCurrentAssetId(assetId);
    core::SharedObject::setCurrentTargetId(3);
    engine.loadScene(3);
    run(1.0);
  }
  void run(double seconds) {
    int n = int(seconds / kFrame + 0.5);
    for (int i = 0; i < n; ++i) engine.frame(kFrame);
  }
  Scene& scene() { return *engine.activeScene(); }
  ReadAlong* readAlong() { return scene().find("Canvas/top/readToMe")->getComponent<ReadAlong>(); }
  TextControler* panel() {
    return scene().find("LecturePageController")->getComponent<LecturePageController>()->panel.get();
  }
  float contentY() { return panel()->content->node().worldPosition().y; }
  // Starts reading and runs until the voice plays.
  void startReading() {
    readAlong()->onClick();
    for (int i = 0; i < 30 && !(readAlong()->voice() && readAlong()->voice()->isPlaying()); ++i)
      engine.frame(kFrame);
    ASSERT_TRUE(readAlong()->voice() && readAlong()->voice()->isPlaying());
  }
  int countLogs(std::string_view part) const {
    int n = 0;
    for (auto& l : logs)
      if (l.find(part) != std::string::npos) ++n;
    return n;
  }
};

TEST_F(ReadAlongTest, TheHighlightFollowsTheVoiceThroughAWholeStoryAndTheEndCountsAsRead) {
  open(kStory);
  ReadAlong* ra = readAlong();
  startReading();
  ASSERT_TRUE(ra->timing().has_value());
  const core::NarrationTiming timing = *ra->timing();
  ASSERT_GT(timing.spans().size(), 10u);
  const float clipLength = ra->voice()->clip()->length();
  const double started = ra->voice()->position();
  std::vector<bool> seen(timing.spans().size(), false);
  int frames = 0, late = 0, wrong = 0, uncovered = 0;
  int lastSentence = -2;
  while (ra->reading() && frames < int((clipLength + 30) / kFrame)) {
    engine.frame(kFrame);
    ++frames;
    if (!ra->voice()->isPlaying()) continue;
    const double voice = ra->voice()->position();
    // The voice keeps to the clock, and the band to the voice, within 0.1 s.
    if (std::abs(voice - (started + frames * kFrame)) > 0.1) ++late;
    const double at = started + frames * kFrame;
    const int sentence = ra->sentence();
    if (sentence < timing.sentenceAt(float(at - 0.1)) || sentence > timing.sentenceAt(float(at + 0.1)))
      ++wrong;
    if (sentence >= 0) seen[size_t(sentence)] = true;
    if (sentence >= 0 && sentence != lastSentence) {
      // Every letter of the sentence lies in one of its bands, laid on the text as it is laid out now.
      const core::SentenceSpan& span = timing.spans()[size_t(sentence)];
      const auto& chars = panel()->textRenderer->layout()->characters;
      for (int k = span.from; k < span.to; ++k) {
        const text::CharacterInfo& c = chars[size_t(k)];
        if (!c.drawn) continue;
        const float x = (c.bottomLeft.x + c.topRight.x) / 2, y = (c.bottomLeft.y + c.topRight.y) / 2;
        bool inside = false;
        for (const text::TextRect& r : ra->bandRects())
          inside = inside || (x >= r.x && x <= r.right() && y >= r.y && y <= r.top());
        if (!inside) ++uncovered;
      }
    }
    lastSentence = sentence;
  }
  EXPECT_GT(frames * kFrame, clipLength - started - 0.1) << "the reading stopped before the narration's end";
  EXPECT_EQ(late, 0);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(uncovered, 0);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0) << "a sentence was never highlighted";
  // The narration ended, the page scrolled to the end by itself and the end rule recorded the story.
  EXPECT_FALSE(ra->reading());
  EXPECT_FALSE(panel()->notended);
  EXPECT_EQ(core::SharedObject::histoiresLus(), std::to_string(kStory) + ",");
  EXPECT_TRUE(ra->bandRects().empty());
}

TEST_F(ReadAlongTest, AFingerOnTheTextHoldsTheScrollWhileTheVoiceGoesOn) {
  open(kStory);
  ReadAlong* ra = readAlong();
  startReading();
  const Vec2 screen{float(input.screenWidth()), float(input.screenHeight())};
  input.pointerDown(0, screen.x / 2, screen.y * 0.8f);
  run(0.2);
  const float held = contentY();
  const int firstSentence = ra->sentence();
  run(25);
  EXPECT_TRUE(ra->scrollHeld());
  EXPECT_FLOAT_EQ(contentY(), held);
  EXPECT_GT(ra->sentence(), firstSentence + 2);
  EXPECT_TRUE(ra->voice()->isPlaying());
  input.pointerUp(0, screen.x / 2, screen.y * 0.8f);
  // A while after the finger has left, the page brings the sentence being read up again.
  run(ra->handPause + 2);
  EXPECT_FALSE(ra->scrollHeld());
  EXPECT_GT(contentY(), held + 100);
}

TEST_F(ReadAlongTest, AWordSoundDucksTheVoiceAndThePressAgainStops) {
  open(kStory);
  ReadAlong* ra = readAlong();
  startReading();
  run(1);
  ASSERT_FALSE(panel()->wordsElements.empty());
  decorations::wordScript* word = panel()->wordsElements[0].get();
  ASSERT_NE(word, nullptr);
  word->onClick();
  run(0.3);
  EXPECT_LT(ra->voice()->volume(), 0.5f);
  run(4);
  EXPECT_GT(ra->voice()->volume(), 0.95f);

  ra->onClick();
  EXPECT_FALSE(ra->reading());
  EXPECT_FALSE(ra->voice()->isPlaying());
  EXPECT_EQ(ra->sentence(), -1);
  EXPECT_TRUE(ra->bandRects().empty());
}

TEST_F(ReadAlongTest, AStoryWithoutTimingsIsReadAloudWithoutHighlight) {
  // The pack, less the story's timing file.
  fs::path assets = dataDir / "assets";
  const fs::path pack = STORYWALL_BINARY_DIR "/streaming";
  fs::create_directories(assets / "sounds" / "histoires");
  for (const char* d : {"fonts", "textures", "json"}) fs::create_directory_symlink(pack / d, assets / d);
  for (const char* d : {"fx", "ui", "characters"})
    fs::create_directory_symlink(pack / "sounds" / d, assets / "sounds" / d);
  const std::string mp3 = std::to_string(kStory) + ".mp3";
  fs::create_symlink(pack / "sounds" / "histoires" / mp3, assets / "sounds" / "histoires" / mp3);
  storage::setStreamingAssetsPath(assets.string());

  open(kStory);
  ReadAlong* ra = readAlong();
  const float before = contentY();
  startReading();
  run(8);
  EXPECT_FALSE(ra->timing().has_value());
  EXPECT_TRUE(ra->voice()->isPlaying());
  EXPECT_EQ(ra->sentence(), -1);
  EXPECT_TRUE(ra->bandRects().empty());
  EXPECT_FLOAT_EQ(contentY(), before);
  EXPECT_EQ(countLogs(std::to_string(kStory) + ".timing.json"), 1);
}

}  // namespace
}  // namespace sw::reading
