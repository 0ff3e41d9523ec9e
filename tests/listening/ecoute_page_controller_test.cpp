// The listening page: time texts, the narration starting by itself, the end of the story, seeking by drag,
// the title and pictures, a narration that is missing, and the way back.
#include "listening/ecoute_page_controller.h"

#include "core/narration_length.h"
#include "core/persisted_records.h"
#include "core/saved_data.h"
#include "listening_fixture.h"

namespace sw::listening::testing {
namespace {

TEST(FmtMSS, MinutesAndTwoDigitSeconds) {
  struct Case {
    float time;
    const char* text;
  };
  for (Case c : {Case{0, "0:00"},
                 {9.5f, "0:09"},
                 {59.9f, "0:59"},
                 {60, "1:00"},
                 {65.5f, "1:05"},
                 {600, "10:00"},
                 {3599.5f, "59:59"},
                 {-1, "0:00"}})
    EXPECT_EQ(EcoutePageController::fmtMSS(c.time), c.text) << c.time;
}

using ListeningPage = ListeningFixture;

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string savedList(const std::string& dataDir) {
  auto bytes = storage::readFile(dataDir + "/" + core::kPlayerInfoFile);
  return bytes ? core::SavedData::fromBytes(*bytes).histoiresLus : "<none>";
}

TEST_F(ListeningPage, NarrationStartsByItselfAndTheTimesFollowIt) {
  log::Capture logs;
  start();
  EXPECT_TRUE(logs.contains("Sound: 7"));
  EXPECT_TRUE(logs.contains("analytics: screen \"Audio page\""));
  EXPECT_TRUE(story().isPlaying());
  EXPECT_EQ(text("Canvas/contols/rightTime"), "/ 1:30");
  EXPECT_FALSE(shown("Canvas/contols/play"));
  EXPECT_TRUE(shown("Canvas/contols/pause"));
  run(2);
  EXPECT_NEAR(story().position(), 2, 0.1);
  EXPECT_EQ(text("Canvas/contols/leftTime"), "0:02");
  // 30.72 points across 90 s: a point every 3.05 s.
  EXPECT_EQ(page().line->currentId, 0);
  run(1.5);
  EXPECT_EQ(page().line->currentId, 1);
}

TEST_F(ListeningPage, PauseAndPlayHoldAndGoOnFromThePosition) {
  start();
  run(1);
  page().pause->onClick();
  frames(1);
  float held = story().position();
  run(1);
  EXPECT_FALSE(story().isPlaying());
  EXPECT_FLOAT_EQ(story().position(), held);
  EXPECT_TRUE(shown("Canvas/contols/play"));
  EXPECT_FALSE(shown("Canvas/contols/pause"));
  page().play->onClick();
  run(1);
  EXPECT_TRUE(story().isPlaying());
  EXPECT_NEAR(story().position(), held + 1, 0.05);
  EXPECT_FALSE(shown("Canvas/contols/play"));
}

TEST_F(ListeningPage, PositionEqualToTheLengthEndsTheStoryAndSavesIt) {
  log::Capture logs;
  start();
  story().setPosition(kStoryLength);
  ASSERT_FLOAT_EQ(story().position(), kStoryLength);
  frames(1);
  EXPECT_TRUE(shown("Canvas/contols/play"));
  EXPECT_FALSE(shown("Canvas/contols/pause"));
  EXPECT_FLOAT_EQ(story().position(), 0);
  EXPECT_EQ(core::SharedObject::histoiresLus(), "7,");
  EXPECT_EQ(savedList(data.path()), "7,");
  EXPECT_EQ(page().line->currentId, 0);
  EXPECT_EQ(count(logs.text(), "save:"), 1);
  // Standing at 0, the story is not over again.
  run(1);
  EXPECT_EQ(count(logs.text(), "save:"), 1);

  // Played again to its end: the list keeps one entry, the file is written again.
  page().play->onClick();
  frames(1);
  story().setPosition(kStoryLength - 0.5f);
  run(1);
  EXPECT_EQ(core::SharedObject::histoiresLus(), "7,");
  EXPECT_EQ(count(logs.text(), "save:"), 2);
  EXPECT_EQ(savedList(data.path()), "7,");
}

TEST_F(ListeningPage, StoryPlayedToItsEndIsAddedToTheListAlreadyRead) {
  writeStory(kStory, 2);
  core::SharedObject::setHistoiresLus("12");
  start();
  run(2.5);
  EXPECT_EQ(core::SharedObject::histoiresLus(), "12,7,");
  EXPECT_EQ(savedList(data.path()), "12,7,");
  EXPECT_FALSE(story().isPlaying());
  EXPECT_TRUE(shown("Canvas/contols/play"));
}

TEST_F(ListeningPage, DraggingSeeksByScreenFractionAndMutesWhileTheFingerIsDown) {
  start();
  // The arrival's layers take the touches until they are gone.
  run(1.1);
  Vec2 at = screenOf("Canvas/contols/progressArea");
  input.pointerDown(0, at.x, at.y);
  frames(1);
  EXPECT_FLOAT_EQ(story().volume(), 0);
  struct Case {
    float x;
    float position;
  };
  // 540 pixels wide: 486 is 90 %, 0 the left edge.
  for (Case c : {Case{486, 0.9f * kStoryLength}, {0, 0}, {135, 0.25f * kStoryLength}}) {
    input.pointerMove(0, c.x, at.y);
    frames(1);
    EXPECT_NEAR(fields().number("progress"), c.position, 1e-3) << c.x;
    EXPECT_NEAR(story().position(), c.position, 0.05) << c.x;
    EXPECT_FLOAT_EQ(story().volume(), 0);
  }
  EXPECT_TRUE(story().isPlaying());
  input.pointerUp(0, 135, at.y);
  frames(1);
  EXPECT_FLOAT_EQ(story().volume(), 1);
  EXPECT_NEAR(page().mousePosition.x, 135, 1e-3);
}

TEST_F(ListeningPage, TitleIsLookedUpForOneOrBothOrdersOfTwoCharacters) {
  struct Case {
    int characters, current, old;
    const char* title;
  };
  for (Case c : {Case{1, 3, 0, "Le lapin"},
                 {2, 2, 5, "Les amis"},
                 {2, 5, 2, "Les amis"},
                 {2, 6, 4, "Autre"},
                 {1, 9, 0, ""},
                 {2, 3, 1, ""}}) {
    core::SharedObject::setCurrentCharacterId(c.current);
    core::SharedObject::setOldCharacterId(c.old);
    core::SharedObject::setCharacterNumber(c.characters);
    start();
    EXPECT_EQ(text("Canvas/title"), c.title) << c.characters << " " << c.current << " " << c.old;
  }
}

TEST_F(ListeningPage, TwoCharactersStandSideBySide) {
  core::SharedObject::setCurrentTargetId(3);
  core::SharedObject::setOldTargetId(5);
  core::SharedObject::setCharacterNumber(2);
  start();
  EXPECT_TRUE(fields().flag("towCharacters"));
  EXPECT_NEAR(find("Canvas/character")->worldPosition().x, -90, 1e-3);
  EXPECT_NEAR(find("Canvas/secondCharacter")->worldPosition().x, 90, 1e-3);
  // The pictures themselves do not cover each other.
  auto corners = [&](const char* path) { return ui::rectOf(*find(path)).worldCorners(); };
  EXPECT_LE(corners("Canvas/character")[2].x, corners("Canvas/secondCharacter")[0].x);
  for (const char* path : {"Canvas/character", "Canvas/secondCharacter"}) {
    auto* img = find(path)->getComponent<ui::Image>();
    EXPECT_TRUE(shown(path));
    ASSERT_TRUE(img->sprite);
    EXPECT_EQ(img->sprite->width, 8);
    EXPECT_EQ(img->sprite->pivot, (Vec2{0, 0}));
  }
}

TEST_F(ListeningPage, OneCharacterLeavesTheSecondPictureHidden) {
  core::SharedObject::setCurrentTargetId(3);
  start();
  EXPECT_TRUE(shown("Canvas/character"));
  EXPECT_FALSE(shown("Canvas/secondCharacter"));
  EXPECT_FALSE(fields().flag("towCharacters"));
}

TEST_F(ListeningPage, MissingNarrationShowsZeroTimesLogsOnceAndNeverEndsTheStory) {
  std::remove((assets / "sounds/histoires/7.mp3").c_str());
  log::Capture logs;
  start();
  run(3);
  EXPECT_EQ(text("Canvas/contols/leftTime"), "0:00");
  EXPECT_EQ(text("Canvas/contols/rightTime"), "/ 0:00");
  EXPECT_EQ(count(logs.text(), "has no narration"), 1);
  EXPECT_EQ(count(logs.text(), "save:"), 0);
  EXPECT_EQ(core::SharedObject::histoiresLus(), "");
  EXPECT_EQ(page().line->currentId, -1);
  // Nothing plays, so the page offers play, and a tap on it cannot turn it into a pause over silence.
  EXPECT_TRUE(shown("Canvas/contols/play"));
  EXPECT_FALSE(shown("Canvas/contols/pause"));
  page().play->onClick();
  frames(1);
  EXPECT_TRUE(shown("Canvas/contols/play"));
  EXPECT_FALSE(shown("Canvas/contols/pause"));
  // The buttons and a drag still answer.
  page().pause->onClick();
  page().play->onClick();
  run(1.1);
  Vec2 at = screenOf("Canvas/contols/progressArea");
  input.pointerDown(0, at.x, at.y);
  input.pointerMove(0, at.x + 100, at.y);
  input.pointerUp(0, at.x + 100, at.y);
  run(1);
  EXPECT_EQ(count(logs.text(), "save:"), 0);
}

// A narration far shorter than the length the pack made it with (cut short in a copy) would end within a
// second and count the story as heard: it is taken as missing, with one line naming the file. Within the
// tolerance of an MP3 frame, or for a story the lengths do not list (a recorded voice), it plays.
TEST_F(ListeningPage, NarrationCutShortOfItsRecordedLengthIsTakenAsMissing) {
  struct Case {
    float recorded;
    float actual;
    bool plays;
  };
  for (Case c : {Case{90, 0.4f, false}, Case{90, 89.7f, true}, Case{0, 0.4f, true}}) {
    SCOPED_TRACE(::testing::Message() << c.recorded << " s recorded, " << c.actual << " s in the file");
    core::SharedObject::setHistoiresLus("");
    writeStory(kStory, c.actual);
    writeAsset("sounds/histoires/lengths.json",
               c.recorded > 0 ? R"({"7": )" + std::to_string(c.recorded) + "}" : R"({"8": 12.5})");
    log::Capture logs;
    start();
    run(2);
    EXPECT_EQ(count(logs.text(), "sounds/histoires/7.mp3 lasts"), c.plays ? 0 : 1) << logs.text();
    EXPECT_EQ(count(logs.text(), "has no narration"), 0);
    EXPECT_EQ(core::SharedObject::histoiresLus(), c.plays && c.actual < 2 ? "7," : "");
    EXPECT_EQ(text("Canvas/contols/rightTime"), c.plays ? "/ " + page().fmtMSS(c.actual) : "/ 0:00");
  }
}

// A narration whose bytes are not those the pack made (a flipped bit) still plays to its end, as the decoder
// plays through the damage, but is said once, naming the file; its recorded checksum said nothing.
TEST_F(ListeningPage, NarrationOfOtherBytesThanItWasMadeWithIsSaidOnce) {
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged);
    core::SharedObject::setHistoiresLus("");
    writeStory(kStory, 1.5f);
    const std::string made = core::crc32Text("STORY:" + std::to_string(1.5f));
    writeAsset("sounds/histoires/checksums.json",
               std::string(R"({"7": ")") + (damaged ? "0badf00d" : made) + R"("})");
    log::Capture logs;
    start();
    run(2);
    EXPECT_EQ(
        count(logs.text(), "sounds/histoires/7.mp3 is damaged: its bytes are not those it was made with"),
        damaged ? 1 : 0)
        << logs.text();
    EXPECT_EQ(core::SharedObject::histoiresLus(), "7,");
  }
}

TEST_F(ListeningPage, ColoursAndArrival) {
  core::SharedObject::setCurrentCharacterId(4);
  start();
  Color theme = core::SharedObject::Instance()->themeColor();
  Color second = core::SharedObject::Instance()->themeSecondeColor();
  auto material = [&](const char* path) {
    ui::Graphic* g = find(path)->getComponent<ui::Image>();
    return g->materialOrDefault().color;
  };
  EXPECT_EQ(material("Canvas/gradient"), theme);
  EXPECT_EQ(material("Canvas/gradient/gradientColor1"), second);
  EXPECT_NEAR(find("Main Camera")->getComponent<ui::Camera>()->distortion(), 0.96, 1e-4);
  run(1.2);
  EXPECT_FALSE(shown("Canvas/whiteLayer"));
  EXPECT_FALSE(shown("Canvas/transitionColor"));
  EXPECT_NEAR(find("Main Camera")->getComponent<ui::Camera>()->distortion(), 0.5, 1e-4);
}

TEST_F(ListeningPage, BackButtonLeavesForTheCharacterChoiceWithTheBurst) {
  log::Capture logs;
  start();
  run(1);
  page().back->onClick();
  run(0.45);
  EXPECT_TRUE(logs.contains("analytics: event \"Bouton\" \"Back Veilleuse\""));
  EXPECT_FALSE(shown("Canvas/contols"));
  EXPECT_FALSE(shown("Canvas/nightLight/metaballsContent"));
  EXPECT_TRUE(shown("Canvas/transitionCircle"));
  run(0.5);
  EXPECT_EQ(scene().buildIndex(), 2);
}

TEST_F(ListeningPage, LeavingReleasesThePicturesAndTheStory) {
  start();
  auto& source = story();
  Watch<audio::AudioSource> watched(&source);
  engine.loadScene(2);
  frames(1);
  EXPECT_FALSE(watched);
  EXPECT_EQ(audio::AudioSource::all().size(), 0u);
}

}  // namespace
}  // namespace sw::listening::testing
