// The settings, help and already-read panels on the real home scene.
#include <cstdio>

#include "core/persisted_records.h"
#include "home/aide_panel_controller.h"
#include "home/deja_vu_panel_controller.h"
#include "home/home_control.h"
#include "home/setting_panel_controller.h"
#include "home/sound_settings.h"
#include "home/sound_switch.h"
#include "home_scene_fixture.h"
#include "platform/engine/log.h"
#include "platform/storage/preferences.h"

namespace sw::home::testing {
namespace {

// Drives the settings, help and already-read panels of the real home scene on the simulated clock.
// Each test puts its stored state or asset folder in place first, then calls start(), because the
// scene reads them while it loads. After that it calls the panels' handlers directly and steps
// frames with run(), checking just before and just after a timed change. Bus volumes, preferences
// and the SharedObject values are reached through static calls rather than the engine, so set-up,
// tear-down and the loops below put them back by hand.
struct PanelsTest : HomeSceneFixture {
  void SetUp() override {
    HomeSceneFixture::SetUp();
    // Must follow the base set-up, which points storage at this test's fresh folder; the switches
    // are then applied from that folder and not from an earlier test's values.
    prefs::reload();
    applySoundSettings();
    // Otherwise the first start would show the tutorial and hold the intro back until it is
    // closed.
    tutorialSeen();
  }
  void TearDown() override {
    // A test that muted a bus would otherwise leave it silent for the next one.
    audio::setBusVolume(audio::AudioBus::Music, 1);
    audio::setBusVolume(audio::AudioBus::Effects, 1);
    HomeSceneFixture::TearDown();
    // Runs after the base tear-down has restored the default folders, so no preference read from
    // the temporary folder stays in memory.
    prefs::reload();
  }
  // Picks the switch by the bus it controls, not by its path, and gives null if neither node has
  // it. The nodes are looked up on each call, so it also works after the scene has been loaded
  // again.
  SoundSwitch* soundSwitch(audio::AudioBus bus) {
    for (Node* n : {scene().find("Canvas/settingPanel/music/switch"),
                    scene().find("Canvas/settingPanel/sounds/switch")})
      if (n && n->getComponent<SoundSwitch>()->bus == bus) return n->getComponent<SoundSwitch>();
    return nullptr;
  }
  // Leaves "playerInfo.dat" holding `list` followed by ",", as a story finished in an earlier run does.
  void writeReadList(const std::string& list) {
    // Needs a folder without "playerInfo.dat", or the restore would not report Created. The
    // closing reset empties the memory again, so the next start() has to take the list from the
    // file.
    core::SharedObject::resetClassState();
    core::SharedObject::setHistoiresLus(list);
    ASSERT_EQ(core::restoreReadList(), core::ReadListRestore::Created);
    core::SharedObject::resetClassState();
  }
};

TEST_F(PanelsTest, SettingsOpenThePanelFirstAndItsCloseButtonLaterAndCloseBothTogether) {
  start();
  auto* panel = find<SettingPanelController>();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->node().localScale(), (Vec3{0, 0, 0}));
  EXPECT_EQ(panel->close->node().localScale(), (Vec3{0, 0, 0}));
  panel->onOpen();
  // 15 frames: the card is already past half size while its close button has not begun to grow.
  run(0.25);
  EXPECT_GT(panel->node().localScale().x, 0.5f);
  EXPECT_EQ(panel->close->node().localScale().x, 0);
  run(0.6);
  EXPECT_NEAR(panel->node().localScale().x, 1, 1e-4);
  EXPECT_NEAR(panel->close->node().localScale().x, 1, 1e-4);
  panel->onClose();
  run(0.25);
  // Sampled in mid-animation, so equal scales show that both shrink in step and not merely that
  // both end at zero.
  float s = panel->node().localScale().x;
  EXPECT_NEAR(panel->close->node().localScale().x, s, 1e-4);
  run(0.3);
  EXPECT_EQ(panel->node().localScale().x, 0);
}

TEST_F(PanelsTest, SoundSwitchesMuteTheirBusNeverTheVoicesAndPersistAcrossRuns) {
  start();
  SoundSwitch* music = soundSwitch(audio::AudioBus::Music);
  SoundSwitch* effects = soundSwitch(audio::AudioBus::Effects);
  ASSERT_TRUE(music && effects);
  EXPECT_TRUE(music->isOn);
  music->onClick();
  EXPECT_FALSE(music->isOn);
  EXPECT_EQ(audio::busVolume(audio::AudioBus::Music), 0);
  EXPECT_EQ(audio::busVolume(audio::AudioBus::Effects), 1);
  // The folder in the path decides the bus: stories and characters are voices, which neither
  // switch controls.
  EXPECT_EQ(audio::busOfClip("/x/sounds/histoires/12.mp3"), audio::AudioBus::Voice);
  EXPECT_EQ(audio::busOfClip("/x/sounds/characters/3.mp3"), audio::AudioBus::Voice);
  EXPECT_EQ(audio::busOfClip("/x/sounds/home.mp3"), audio::AudioBus::Music);
  EXPECT_EQ(audio::busOfClip("/x/sounds/fx/grrr.mp3"), audio::AudioBus::Effects);
  run(0.5);
  auto* home = find<HomeControl>();
  // Muting sets the bus volume and leaves the source playing, so the music can return without a
  // restart.
  ASSERT_TRUE(home->audioSource->isPlaying());
  EXPECT_EQ(home->audioSource->bus(), audio::AudioBus::Music);

  // The next run reads the stored switches before anything plays.
  audio::setBusVolume(audio::AudioBus::Music, 1);
  // The volume was just put back to 1 by hand, so the 0 expected below can come only from the
  // stored preference.
  prefs::reload();
  applySoundSettings();
  EXPECT_EQ(audio::busVolume(audio::AudioBus::Music), 0);
  // Loading builds new switches; `music` and `effects` belong to the previous scene and must not
  // be used from here on.
  engine.loadScene(0);
  frame();
  EXPECT_FALSE(soundSwitch(audio::AudioBus::Music)->isOn);
  EXPECT_TRUE(soundSwitch(audio::AudioBus::Effects)->isOn);
  soundSwitch(audio::AudioBus::Music)->onClick();
  EXPECT_EQ(audio::busVolume(audio::AudioBus::Music), 1);
}

TEST_F(PanelsTest, HelpOpensWithTheCurrentColoursAndItsContentAtTheTopEachTime) {
  start();
  auto* help = find<AIdePanelController>();
  ASSERT_NE(help, nullptr);
  run(0.1);
  EXPECT_FALSE(help->parentContainer->activeSelf());
  // Unlike the settings card, this panel is hidden by its active flag and keeps its full scale.
  EXPECT_EQ(help->parentContainer->localScale(), (Vec3{1, 1, 1}));
  for (int i = 0; i < 2; ++i) {
    // Moves the content away from its start, so that each opening has to bring it back.
    help->container->setWorldPosition({0, 500, 0});
    run(4.5);
    // Read with no frame between it and onOpen(), so the theme colour cannot move on before the
    // comparison.
    Color theme = core::SharedObject::currentThemeColor();
    help->onOpen();
    EXPECT_NEAR(help->container->worldPosition().y, help->initPosContentVal, 1e-3);
    PageFixtureColors::near(help->elements[0]->material->color, theme);
    PageFixtureColors::near(help->loadBtn->bg->material->color, theme);
    EXPECT_FALSE(help->parentContainer->activeSelf());
    run(0.45);
    EXPECT_TRUE(help->parentContainer->activeSelf());
    EXPECT_TRUE(help->marieLouise->activeSelf());
    help->onClose();
    run(0.7);
    EXPECT_FALSE(help->parentContainer->activeSelf());
  }
}

TEST_F(PanelsTest, TheHelpDocumentOpensOnlyThroughTheGateWhileThePanelIsOpen) {
  start();
  auto* help = find<AIdePanelController>();
  auto* gate = find<CaptchaScreen>();
  run(0.1);
  EXPECT_FLOAT_EQ(help->loadBtn->width, 600);
  EXPECT_EQ(help->loadBtn->content, "IMPRIME\nLES PERSONNAGES");
  // Passed for someone else while the panel is closed: nothing opens.
  passGate(*gate);
  // Longer than the delay between passing the gate and opening a page, so a late opening would be
  // caught too.
  run(1.2);
  EXPECT_TRUE(opened.empty());
  help->onOpen();
  run(0.5);
  help->loadBtn->onPdfLinkClick();
  EXPECT_TRUE(gate->parentContainer->activeSelf());
  EXPECT_TRUE(opened.empty());
  passGate(*gate);
  // 45 frames, still short of the delay; the 6 frames that follow bring it to 0.85 s, by which
  // time the page must have opened.
  run(0.75);
  EXPECT_TRUE(opened.empty());
  run(0.1);
  EXPECT_EQ(opened, (std::vector<std::string>{core::Settings::current().pdfUrl}));
}

TEST_F(PanelsTest, ReadStoriesAreMarkedFromTheRestoredList) {
  struct Case {
    std::string stored;
    std::string inMemory;
    std::vector<int> marked;
  };
  // Stored "3,5," (the list of two stories read) and "7,7," (one entry twice).
  for (const Case& c : {Case{"", "", {}}, Case{"3,5", "3,5,,", {3, 5}}, Case{"7,7", "7,7,,", {7}}}) {
    // The cases share one data folder, and the previous case's file would defeat writeReadList().
    std::remove(storage::join(data.path(), "playerInfo.dat").c_str());
    if (!c.stored.empty()) writeReadList(c.stored);
    start();
    // Restoring adds one more comma to the stored text: "3,5," in the file becomes "3,5,," in
    // memory.
    EXPECT_EQ(core::SharedObject::histoiresLus(), c.inMemory);
    EXPECT_TRUE(storage::exists(storage::join(data.path(), "playerInfo.dat")));
    auto* panel = find<DejaVuPanelController>();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->titres.size(), 55u);
    for (size_t i = 0; i < panel->titres.size(); ++i) {
      bool mark = std::find(c.marked.begin(), c.marked.end(), int(i)) != c.marked.end();
      EXPECT_EQ(panel->titres[i]->lu->node().activeSelf(), mark) << c.stored << " row " << i;
      // With nothing read, a line says so in the first row's place and the titles follow.
      const float first = c.marked.empty() ? 1 : 0;
      // Rows are 400 units apart from 10350 down. Row 3 lies at 10350 - 1200 = 9150, or at 8750
      // when the note takes the first place.
      EXPECT_FLOAT_EQ(panel->titres[i]->node().localPosition().y, 10350 - 400 * (float(i) + first));
    }
    EXPECT_EQ(panel->emptyNote->node().activeSelf(), c.marked.empty()) << c.stored;
    // Counts marked rows, not list entries: "7,7" gives 1.
    EXPECT_EQ(panel->readCount, int(c.marked.size()));
    EXPECT_EQ(panel->dejaLuWord.get(), panel->titres.back().get());
    // Back on the home screen later in the run: the list in memory does not change.
    engine.loadScene(0);
    frame();
    // A second load must not add yet another comma or repeat entries.
    EXPECT_EQ(core::SharedObject::histoiresLus(), c.inMemory);
    core::SharedObject::resetClassState();
  }
}

// A touch of a read row opens its story's choice page with its characters, as a scan would; an unread
// row does nothing.
TEST_F(PanelsTest, ATouchOfAReadRowOpensItsStorysChoicePage) {
  // The fixture registers only scenes 0 and 1, and opening a story loads scene 2.
  engine.registerScene(2, "choice", [](Scene& s) {
    s.createNode("SharedObject")->addComponent<core::SharedObject>();
    s.createNode("Tools")->addComponent<core::Tools>();
  });
  struct Case {
    int row;
    int number, current, old;
  };
  // Row 4 is the story of character 4 alone; row 12 ("0_3") that of characters 0 and 3.
  for (const Case& c : {Case{4, 1, 4, 4}, Case{12, 2, 3, 0}}) {
    SCOPED_TRACE(c.row);
    // The previous case ended on the choice page with its characters set and its list on disk;
    // both must go before the new list is written.
    core::SharedObject::resetClassState();
    std::remove(storage::join(data.path(), "playerInfo.dat").c_str());
    writeReadList("4,12");
    start();
    auto* panel = find<DejaVuPanelController>();
    ASSERT_GT(panel->titres.size(), 12u);
    panel->openStory(5);
    // The same wait as for the read row below, so staying on scene 0 is not just a transition that
    // has yet to finish.
    run(1.5);
    EXPECT_EQ(engine.activeScene()->buildIndex(), 0) << "an unread row stays on the list";
    panel->openStory(size_t(c.row));
    run(1.5);
    EXPECT_EQ(engine.activeScene()->buildIndex(), 2);
    // For "0_3" the last character, 3, becomes the current one and the first, 0, the old one; a
    // story with a single character has it in both places.
    EXPECT_EQ(core::SharedObject::characterNumber(), c.number);
    EXPECT_EQ(core::SharedObject::currentCharacterId(), c.current);
    EXPECT_EQ(core::SharedObject::oldCharacterId(), c.old);
  }
}

TEST_F(PanelsTest, OpeningRecoloursTheMarksWithTheColourOfThatMoment) {
  writeReadList("2");
  start();
  auto* panel = find<DejaVuPanelController>();
  // The second wait lets the theme colour move on, so a colour kept from the first opening would
  // show.
  for (double wait : {1.0, 4.5}) {
    run(wait);
    panel->onOpen();
    PageFixtureColors::near(panel->titres[2]->lu->color, core::SharedObject::currentThemeColor());
    run(0.5);
    EXPECT_TRUE(panel->parentContainer->activeSelf());
    // Frames have run since the opening, so the list need only be within 40 units of its start,
    // where the help is checked at once and almost exactly.
    EXPECT_NEAR(panel->container->worldPosition().y, panel->initPosContent, 40);
    panel->onClose();
    run(0.8);
    EXPECT_FALSE(panel->parentContainer->activeSelf());
  }
}

TEST_F(PanelsTest, AMissingTitleListLeavesThePanelEmptyWithALogLine) {
  // Works on a copy, so the build's own streaming folder keeps its title list for the other tests.
  test::TempFolder assets;
  std::filesystem::copy(STORYWALL_BINARY_DIR "/streaming", assets.path(),
                        std::filesystem::copy_options::recursive);
  std::filesystem::remove(assets / "json/titles.json");
  storage::setStreamingAssetsPath(assets.path());
  // Capturing starts before the scene loads, since the missing list is reported during start-up.
  log::Capture logs;
  start();
  run(0.2);
  auto* panel = find<DejaVuPanelController>();
  EXPECT_TRUE(panel->titres.empty());
  EXPECT_TRUE(logs.contains("no title list"));
  panel->onOpen();
  run(0.5);
  EXPECT_TRUE(panel->parentContainer->activeSelf());
}

TEST_F(PanelsTest, WithoutMusicVideoPicturesOrTitlesTheHomeScreenStillRuns) {
  test::TempFolder assets;
  std::filesystem::copy(STORYWALL_BINARY_DIR "/streaming", assets.path(),
                        std::filesystem::copy_options::recursive);
  // The last entry is a folder, hence remove_all, which takes single files as well.
  for (const char* gone : {"json/titles.json", "video/home.mp4", "sounds/home.mp3", "textures/ui/home"})
    std::filesystem::remove_all(assets / gone);
  storage::setStreamingAssetsPath(assets.path());
  log::Capture logs;
  start();
  // Outlasts the 4.5 s the buttons need to reach their places, so the position below is the final
  // one.
  run(6);
  auto* home = find<HomeControl>();
  ASSERT_NE(home, nullptr);
  EXPECT_TRUE(home->introStarted());
  EXPECT_EQ(home->idColor, 2);
  EXPECT_EQ(home->play1Btn->node().localPosition(), (Vec3{-130, -960, 0}));
  EXPECT_TRUE(logs.contains("no background video"));
  EXPECT_TRUE(logs.contains("no title list"));
  home->play2Btn->onClick();
  run(1.2);
  // scene() now returns the scan page, so `home` may no longer be used; the character number is
  // static and outlives the change.
  EXPECT_EQ(scene().buildIndex(), 1);
  EXPECT_EQ(core::SharedObject::characterNumber(), 2);
}

}  // namespace
}  // namespace sw::home::testing
