// The character choice page on its real scene: characters and their animations, the title lookup with both
// key orders, the mode buttons and the back path with their timings, release of the sprite sheets.
#include <gtest/gtest.h>

#include "choice/atlas_fixture.h"
#include "choice/characters_choise_page_controller.h"
#include "core/scene_assets.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "scenes/choice_scene.h"

namespace sw::choice {
namespace {

// Loads the real choice scene over small generated assets and steps it at sixty frames a second,
// checking title, animations, release of textures and scene changes. The fixture writes the table,
// atlases and titles, then registers the page as scene 2 among stub scenes it can leave for. A
// test sets the scan outcome with scanned, calls open, and then advances with run or
// runUntilSceneChanges. The outcome and the asset files must be in place before open, as the page
// takes them up when it loads.
constexpr double kFrame = 1.0 / 60;

class ChoicePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scan outcome is class-level state and would otherwise leak in from the test before.
    core::SharedObject::resetClassState();
    std::string table = R"({"texturePackerData":[)";
    // The table is looked up by position, so it needs entries up to the highest target used, even
    // though only targets 3, 4 and 5 get atlases.
    for (int t = 0; t < 10; ++t) table += std::string(t ? "," : "") + R"({"animationSize":4,"jsonCount":2})";
    folder.write("textures/texturePackerData.json", table + "]}");
    for (int t : {3, 4, 5}) {
      const std::string s = std::to_string(t);
      // Four frames are spread over two sheets, _0 and _1 here and _2 and _3 in the next, which
      // agrees with animationSize 4 and jsonCount 2 in the table.
      folder.atlas("textures/" + s + "/" + s + "-0.json", s + "-0.png",
                   {{s + "_0.png", 0, 0, 30, 30}, {s + "_1.png", 30, 0, 30, 30}}, 64, 64);
      folder.atlas("textures/" + s + "/" + s + "-1.json", s + "-1.png",
                   {{s + "_2.png", 0, 0, 30, 30}, {s + "_3.png", 30, 0, 30, 30}}, 64, 64);
    }
    // A title id is one target, or two joined by an underscore.
    titles(R"({"titres":[{"id":"4","text":"Hugo et sa lanterne","assetid":4},
                         {"id":"3_5","text":"Rosalie et Oscar","assetid":31}]})");
    for (int i = 0; i < 5; ++i) {
      if (i == 2)
        engine.registerScene(i, "choice", scenes::buildChoice);
      else
        engine.registerScene(i, "page" + std::to_string(i), [](Scene& s) {
          s.createNode("SharedObject")->addComponent<core::SharedObject>();
          s.createNode("Tools")->addComponent<core::Tools>();
        });
    }
  }
  void TearDown() override { core::SharedObject::resetClassState(); }

  void titles(const std::string& json) { folder.write("json/titles.json", json); }

  // The scan's outcome: one character (target t), or two (first, then second).
  static void scanned(int first, int second = -1) {
    // Switched off first so that the next id replaces the current character instead of joining it
    // as a second one.
    core::SharedObject::setCanAddSecond(false);
    core::SharedObject::setCurrentCharacterId(first);
    core::SharedObject::setCharacterNumber(1);
    if (second >= 0) {
      // With this on, the next id counts as a second character: after scanned(3, 5)
      // characterNumber is 2, although only 1 was set by hand.
      core::SharedObject::setCanAddSecond(true);
      core::SharedObject::setCurrentCharacterId(second);
    }
  }
  // Loads the page and runs one frame before handing it out. The scene owns the controller, so the
  // pointer must not be used once the scene has changed.
  CharactersChoisePageController* open() {
    engine.loadScene(2);
    frame();
    return scene().find("CharactersChoisePageController")->getComponent<CharactersChoisePageController>();
  }
  Scene& scene() { return *engine.activeScene(); }
  int sceneIndex() { return scene().buildIndex(); }
  void frame() {
    engine.frame(kFrame);
    clock += kFrame;
  }
  void run(double seconds) {
    // Adding 0.5 rounds to the nearest whole frame. A quotient a hair below 30 for half a second
    // would otherwise be cut to 29.
    for (int i = 0, n = int(seconds / kFrame + 0.5); i < n; ++i) frame();
  }
  // Returns the time until another scene is active. If none comes, it gives up near the limit, and
  // the caller's check on the time fails instead of the test hanging.
  double runUntilSceneChanges(double limit = 5) {
    const int from = sceneIndex();
    const double start = clock;
    while (sceneIndex() == from && clock - start < limit) frame();
    return clock - start;
  }

  // Declared before the engine and so destroyed after it: the files and the asset path outlast the
  // scenes that use them.
  testing::AssetFolder folder{"choice-page"};
  Engine engine;
  double clock = 0;
};

TEST_F(ChoicePageTest, TwoCharactersScannedThreeThenFive) {
  scanned(3, 5);
  ASSERT_EQ(core::SharedObject::characterNumber(), 2);
  auto* page = open();
  run(0.5);
  EXPECT_TRUE(page->towCharacters);
  EXPECT_EQ(page->title->text(), "Rosalie et Oscar");
  EXPECT_EQ(core::SharedObject::currentAssetId(), 31);
  // The last scanned plays in characterAnimation, the first in secondeCharacterAnimation.
  EXPECT_EQ(page->tpmCharacter->imageName, "5_{n}.png");
  EXPECT_EQ(page->tpmSecondeCharacter->imageName, "3_{n}.png");
  // The clip length comes from animationSize in the table.
  EXPECT_EQ(page->tpmCharacter->end, 4);
  EXPECT_TRUE(page->tpsCharacter->isReady);
  EXPECT_TRUE(page->tpsSecondeCharacter->isReady);
  EXPECT_EQ(page->characterAnimation->localScale(), (Vec3{600, 600, 1}));
  EXPECT_EQ(page->secondeCharacterAnimation->localScale(), (Vec3{600, 600, 1}));

  // Side by side once the entry animations are over.
  run(4);
  Vec3 a = page->characterAnimation->localPosition(), b = page->secondeCharacterAnimation->localPosition();
  EXPECT_NEAR(a.x, -110, 0.5);
  EXPECT_NEAR(a.y, 300, 0.5);
  EXPECT_NEAR(b.x, 110, 0.5);
  EXPECT_NEAR(b.y, 300, 0.5);
  EXPECT_EQ(page->title->node().localPosition(), (Vec3{0, -130, 0}));
  EXPECT_TRUE(page->lecture->node().activeSelf());
  EXPECT_EQ(page->lecture->node().localPosition(), (Vec3{-130, -990, 1}));
  EXPECT_EQ(page->ecoute->node().localPosition(), (Vec3{130, -990, 1}));
  EXPECT_NEAR(page->lectureTexte->color.a * 1.0, 1.0, 1e-4);
  EXPECT_EQ(page->back->node().localScale(), (Vec3{1.3f, 1.3f, 1}));
  // Frames keep changing: the clip loops.
  const int id = page->tpmCharacter->id;
  // Three frames at this rate, which must be enough for the clip to have moved on.
  run(0.05);
  EXPECT_NE(page->tpmCharacter->id, id);
}

TEST_F(ChoicePageTest, WithTheDefaultSpeedTheFirstCharacterGlidesAsideWithoutAJump) {
  scanned(3, 5);
  auto* page = open();
  // Set after open, so the page has already run its first frame with the speed the scene gave it.
  page->transitionSpeed = 5;
  float last = page->characterAnimation->localPosition().x, largest = 0;
  for (int i = 0; i < 8 * 60; ++i) {
    frame();
    const float x = page->characterAnimation->localPosition().x;
    // Records the biggest move within one frame. The final position alone would not reveal a jump
    // on the way there.
    largest = std::max(largest, std::fabs(x - last));
    last = x;
  }
  EXPECT_NEAR(last, -110, 0.5);
  EXPECT_LT(largest, 10);
}

TEST_F(ChoicePageTest, TitleLookupCases) {
  struct Case {
    const char* what;
    int first, second;
    const char* titles;
    const char* title;
    int assetId;
  };
  // The titles are searched in list order and the first fit wins, whichever way round the pair is
  // written. An empty id fits too, so it wins when placed first. Otherwise ids must match exactly:
  // 35 and 5_3 with a trailing space do not.
  const Case cases[] = {
      {"one character, an empty id placed first wins", 4, -1,
       R"({"titres":[{"id":"","text":"Sans nom","assetid":2},{"id":"4","text":"Hugo","assetid":4}]})",
       "Sans nom", 2},
      {"one character", 4, -1,
       R"({"titres":[{"id":"3","text":"Rosalie","assetid":3},{"id":"4","text":"Hugo","assetid":4}]})", "Hugo",
       4},
      {"two characters, the first match in list order wins", 3, 5,
       R"({"titres":[{"id":"5_3","text":"Oscar et Rosalie","assetid":8},{"id":"3_5","text":"Rosalie et Oscar","assetid":9}]})",
       "Oscar et Rosalie", 8},
      {"two characters, ids are exact", 3, 5,
       R"({"titres":[{"id":"35","text":"x","assetid":1},{"id":"5_3 ","text":"y","assetid":2}]})", "", 42},
      {"no title for the pair", 3, 5, R"({"titres":[{"id":"4","text":"Hugo","assetid":4}]})", "", 42},
      {"a broken titles file", 4, -1, "{not json", "", 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core::SharedObject::resetClassState();
    // A marker value: when no title fits, the asset id must still be 42 afterwards, and the title
    // text empty.
    core::SharedObject::setCurrentAssetId(42);
    titles(c.titles);
    scanned(c.first, c.second);
    auto* page = open();
    run(0.1);
    EXPECT_EQ(page->title->text(), c.title);
    EXPECT_EQ(core::SharedObject::currentAssetId(), c.assetId);
    // The buttons work whatever the title.
    ASSERT_TRUE(page->lecture);
    // Called directly, without a button, so only the 0.35 seconds of the burst pass before the
    // scene changes.
    page->bubbleTransition(3);
    // A change is seen only at the end of a frame, so the measured time may be off by about one
    // frame.
    EXPECT_NEAR(runUntilSceneChanges(), 0.35, kFrame * 1.5);
    EXPECT_EQ(sceneIndex(), 3);
  }
}

TEST_F(ChoicePageTest, ModeButtonsLeaveThroughTheBubbleTransition) {
  for (int target : {3, 4}) {
    SCOPED_TRACE(target);
    scanned(4);
    auto* page = open();
    // Lets the entry animations play before the button is used.
    run(3);
    // Scene 3 belongs to the lecture button and scene 4 to ecoute.
    navigation::btnScript* button = target == 3 ? page->lecture.get() : page->ecoute.get();
    button->onClick();
    // The button's bulge, then the burst.
    EXPECT_NEAR(runUntilSceneChanges(), navigation::btnScript::kBulgeTime + 0.35, kFrame * 1.5);
    EXPECT_EQ(sceneIndex(), target);
  }
}

TEST_F(ChoicePageTest, BackReleasesTheSheetsThenGoesHomeAfterTwoAndAQuarterSeconds) {
  scanned(3, 5);
  auto* page = open();
  run(3);
  ASSERT_TRUE(page->tpsCharacter->isReady);
  // Weak pointers do not keep the textures alive, so they expire only if every owner has let go.
  // Holding shared ones here would defeat the check.
  std::weak_ptr<Texture> sheet = page->tpsCharacter->getImage("5_0.png")->texture;
  std::weak_ptr<Texture> secondSheet = page->tpsSecondeCharacter->getImage("3_3.png")->texture;
  const int64_t before = core::SceneAssets::liveBytes();
  // The page disappears with its scene, so the watch is asserted below before the pointer is used
  // again.
  Watch<CharactersChoisePageController> watch(page);
  page->back->onClick();
  run(0.3);
  ASSERT_TRUE(watch);
  EXPECT_TRUE(sheet.expired());
  EXPECT_TRUE(secondSheet.expired());
  EXPECT_FALSE(page->tpsCharacter->isReady);
  // Besides the two textures checked above, the running total of asset memory has to go down.
  EXPECT_LT(core::SceneAssets::liveBytes(), before);
  EXPECT_FALSE(page->disposed);
  EXPECT_EQ(sceneIndex(), 2);
  // The 0.3 seconds already run count towards the total from click to scene change.
  EXPECT_NEAR(0.3 + runUntilSceneChanges(), 2.25, kFrame * 1.5);
  EXPECT_EQ(sceneIndex(), 0);
}

TEST_F(ChoicePageTest, AMissingAtlasHidesThatCharacterOnly) {
  // Target 3 was scanned first and so plays in secondeCharacterAnimation. Losing one of its two
  // sheets is enough to hide it, as half a clip is not shown.
  std::filesystem::remove(folder.dir() / "textures/3/3-1.json");
  scanned(3, 5);
  // Has to exist before the page loads, or the message about the missing file would be missed.
  log::Capture logs;
  auto* page = open();
  run(3);
  EXPECT_FALSE(page->tpsSecondeCharacter->isReady);
  EXPECT_FALSE(page->secondeCharacterAnimation->getComponent<ui::MeshRenderer>()->enabled());
  EXPECT_TRUE(page->tpsCharacter->isReady);
  EXPECT_TRUE(page->characterAnimation->getComponent<ui::MeshRenderer>()->enabled());
  EXPECT_TRUE(logs.contains("textures/3/3-1.json"));
  EXPECT_EQ(page->title->text(), "Rosalie et Oscar");
  page->back->onClick();
  // Leaving must take the same time even though one pack never became ready.
  EXPECT_NEAR(runUntilSceneChanges(), 2.25, kFrame * 1.5);
}

TEST_F(ChoicePageTest, AMissingTableEntryIsLoggedAndTheCharacterStaysHidden) {
  // Only entry 0 is left, so target 4 lies past the end of the table.
  folder.write("textures/texturePackerData.json",
               R"({"texturePackerData":[{"animationSize":4,"jsonCount":2}]})");
  scanned(4);
  log::Capture logs;
  auto* page = open();
  run(1);
  EXPECT_TRUE(logs.contains("no texturePackerData for target 4"));
  EXPECT_FALSE(page->tpsCharacter->isReady);
  EXPECT_FALSE(page->characterAnimation->getComponent<ui::MeshRenderer>()->enabled());
  EXPECT_EQ(page->title->text(), "Hugo et sa lanterne");
}

TEST_F(ChoicePageTest, CountsThePackCannotHoldAreRefusedWithOneLineEach) {
  struct Case {
    std::string entry;
    std::string refused;  // the field named in the log line, empty when the entry is taken
  };
  // Covers a count that fits an int but is far too large, a negative one, and the largest unsigned
  // 64-bit number, for which only the field name is matched. The last entry is valid and shows
  // that the check does not refuse good data.
  for (const Case& c : {Case{R"({"animationSize":4,"jsonCount":2147483647})", "jsonCount 2147483647"},
                        Case{R"({"animationSize":4,"jsonCount":-3})", "jsonCount -3"},
                        Case{R"({"animationSize":4,"jsonCount":18446744073709551615})", "jsonCount"},
                        Case{R"({"animationSize":2000000000,"jsonCount":2})", "animationSize 2000000000"},
                        Case{R"({"animationSize":4,"jsonCount":2})", ""}}) {
    SCOPED_TRACE(c.entry);
    std::string table = R"({"texturePackerData":[)";
    for (int t = 0; t < 10; ++t)
      table += (t ? "," : "") + (t == 4 ? c.entry : R"({"animationSize":4,"jsonCount":2})");
    folder.write("textures/texturePackerData.json", table + "]}");
    scanned(4);
    log::Capture logs;
    auto* page = open();
    run(1);
    int lines = 0;
    // Counts the occurrences by starting each search one character after the last hit, so a
    // message logged twice is noticed.
    for (size_t at = logs.text().find("out of range"); at != std::string::npos;
         at = logs.text().find("out of range", at + 1))
      ++lines;
    EXPECT_EQ(lines, c.refused.empty() ? 0 : 1);
    if (!c.refused.empty()) {
      EXPECT_TRUE(logs.contains("textures/texturePackerData.json: entry 4 " + c.refused));
      EXPECT_FALSE(page->characterAnimation->getComponent<ui::MeshRenderer>()->enabled());
    } else {
      EXPECT_TRUE(page->tpsCharacter->isReady);
    }
    // The title depends on the scan and the titles file alone, so it appears even when the
    // character is refused.
    EXPECT_EQ(page->title->text(), "Hugo et sa lanterne");
  }
}

TEST_F(ChoicePageTest, AnAnimationLongerThanItsAtlasesLogsOneLine) {
  std::string table = R"({"texturePackerData":[)";
  // The clip claims 9000 frames while the two sheets hold four, so nearly every frame it asks for
  // is missing.
  for (int t = 0; t < 10; ++t) table += std::string(t ? "," : "") + R"({"animationSize":9000,"jsonCount":2})";
  folder.write("textures/texturePackerData.json", table + "]}");
  scanned(4);
  log::Capture logs;
  open();
  // Thirty seconds are 1800 engine frames, ample time for a message logged on every missing frame
  // to show up more than once.
  run(30);
  int lines = 0;
  for (size_t at = logs.text().find("no atlas holds"); at != std::string::npos;
       at = logs.text().find("no atlas holds", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1);
}

}  // namespace
}  // namespace sw::choice
