// The home screen: scan-state reset and music at start, the intro's timings on the first and later visits,
// the colour cycle and its 4.5 s period, the play buttons leading to the scan page.
#include "home/home_control.h"

#include <filesystem>

#include "navigation/page_fixture.h"
#include "platform/audio/audio_mixer.h"
#include "platform/engine/log.h"
#include "platform/storage/storage.h"
#include "platform/ui/pointer_events.h"

namespace sw::home::testing {
namespace {

// Builds a small home page by hand in the page fixture's scene and steps the clock to see when
// HomeControl changes it. Each test calls makeHome and runs a frame so that the component starts;
// the intro and the colour cycle begin with startAnimation. Results are read from the page's nodes
// and from the static state of SharedObject, which carries the intro coefficient, the character
// number and the theme colours from one scene to the next.
struct HomeControlTest : navigation::testing::PageFixture {
  HomeControl* home = nullptr;

  void SetUp() override {
    navigation::testing::PageFixture::SetUp();
    storage::setStreamingAssetsPath(std::filesystem::temp_directory_path().string());
    // Whatever file is asked for, the clip is 4410 zero samples at 44100 Hz, a tenth of a second
    // of silence. It keeps the name it was asked for, which lets a test tell the clips apart.
    core::Tools::setAudioDecoder([](const std::string&, const std::string& name) {
      return audio::AudioClip::fromSamples(std::vector<int16_t>(4410, 0), 44100, 1, name);
    });
  }
  void TearDown() override {
    // The decoder is static in Tools and would otherwise outlive this test.
    core::Tools::setAudioDecoder(nullptr);
    navigation::testing::PageFixture::TearDown();
  }

  // Returns the button and hands its image back through `shape`, because makeHome stores the two
  // in separate fields.
  navigation::btnScript* button(const char* name, ui::Image** shape) {
    Node* n = scene().createNode(name, scene().find("Canvas/Controls"));
    ui::rectOf(*n).setSizeDelta({240, 240});
    auto* b = n->addComponent<navigation::btnScript>();
    Node* bg = scene().createNode("bg", n);
    ui::rectOf(*bg).setSizeDelta({240, 240});
    *shape = bg->addComponent<ui::Image>();
    b->bg = *shape;
    auto& bind = ui::bindingsOf(*n);
    bind.bind(ui::PointerEventKind::Click, &navigation::btnScript::onClick);
    return b;
  }
  // The home page's objects, as the scene sets them.
  void makeHome(std::vector<int32_t> colors = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
    Node* n = scene().createNode("HomeControl", scene().find("Canvas"));
    home = n->addComponent<HomeControl>();
    // One variable serves all the buttons: each call to button overwrites it, so the image is
    // stored before the next call.
    ui::Image* shape = nullptr;
    home->play1Btn = button("play1Btn", &shape);
    home->play1 = shape;
    home->play2Btn = button("play2Btn", &shape);
    home->play2 = shape;
    home->dejaVuBtn = button("dejaVuBtn", &shape);
    home->dejaVu = shape;
    home->helpBtn = button("helpBtn", &shape);
    home->help = shape;
    for (auto* b : {home->play1Btn.get(), home->play2Btn.get()}) b->mainCamera = camera();
    for (int i = 0; i < 3; ++i) {
      navigation::btnScript* letter = button(("lettre" + std::to_string(i)).c_str(), &shape);
      letter->isText = true;
      home->lettres.push_back(letter);
      home->title.push_back(shape);
    }
    home->transitionArtefact = img("transitionArtefact");
    home->background = img("background");
    home->characterAnimation = scene().createNode("characterAnimation", n);
    // Starts with no width or height, so the 240 checked after the intro is growth that happened
    // while the page ran.
    home->characterAnimation->setLocalScale({0, 0, 1});
    home->Quad = scene().createNode("Quad", n);
    home->loaderTransition = scene().createNode("loaderTransition", n);
    home->loaderTransition->setActive(false);
    home->mainCamera = camera();
    home->colorArray = std::move(colors);
  }
  // `i` is an entry of the shared colour table, not a position in colorArray. The two agree for
  // the default list 0 to 9, but with {7} position 0 means table(7).
  Color table(int i, bool second = false) {
    auto& e = core::SharedObject::Instance()->getColors()[size_t(i)];
    return second ? e.secondeColor : e.color;
  }
};

TEST_F(HomeControlTest, StartResetsTheScanStatePlaysTheMusicAndHidesTheQuadForASecond) {
  core::SharedObject::setCharacterNumber(2);
  core::SharedObject::setOldCharacterId(4);
  makeHome();
  frame();
  EXPECT_EQ(core::SharedObject::characterNumber(), 0);
  EXPECT_EQ(core::SharedObject::oldCharacterId(), -1);
  EXPECT_FALSE(home->Quad->activeSelf());
  run(0.2);
  ASSERT_TRUE(home->audioSource->isPlaying());
  EXPECT_EQ(home->audioSource->clip()->name(), "sounds/home.mp3");
  EXPECT_TRUE(home->audioSource->loop());
  EXPECT_FLOAT_EQ(home->audioSource->volume(), 0.35f);
  EXPECT_EQ(home->reverseAudioSource->clip()->name(), "sounds/ui/reversebutton.mp3");
  EXPECT_FALSE(home->reverseAudioSource->loop());
  // With the 0.2 s above this makes 1.05 s, just past the second for which the quad is hidden.
  run(0.85);
  EXPECT_TRUE(home->Quad->activeSelf());
}

TEST_F(HomeControlTest, TheFirstIntroStaggersTheButtonsAndTheSecondShowsThemAtOnce) {
  struct Visit {
    float coef;
    // At 1.4 s after the intro starts: play1 still hidden on the first visit, fading in on the second.
    bool play1VisibleAt1_4;
    float letterScaleAt0_3;
  };
  for (Visit v : {Visit{1, false, 0}, Visit{0, true, 1.9f}}) {
    // Set before the page is built, because HomeControl takes its own copy when it starts.
    core::SharedObject::setCoefTimeIntro(v.coef);
    engine.loadScene(0);
    makeHome();
    frame();
    EXPECT_FLOAT_EQ(home->coefTimeIntro, v.coef);
    home->startAnimation();
    // Starting the intro clears the shared coefficient, so a later visit gets the short version.
    EXPECT_EQ(core::SharedObject::coefTimeIntro(), 0);
    run(0.3);
    EXPECT_NEAR(home->lettres[0]->node().localScale().x, v.letterScaleAt0_3, 1e-4) << v.coef;
    run(1.1);
    EXPECT_EQ(home->play1->alpha() > 0.05f, v.play1VisibleAt1_4) << v.coef;
    EXPECT_EQ(home->helpBtn->bg->alpha() > 0.05f, v.coef == 0) << v.coef;
    run(3);
    // Both end with every button shown, the main ones in their places, the character grown.
    for (auto* b : {home->play1Btn.get(), home->play2Btn.get(), home->dejaVuBtn.get(), home->helpBtn.get()})
      EXPECT_FLOAT_EQ(b->bg->alpha(), 1);
    EXPECT_EQ(home->play1Btn->node().localPosition(), (Vec3{-130, -960, 0}));
    EXPECT_EQ(home->play2Btn->node().localPosition(), (Vec3{130, -960, 0}));
    EXPECT_EQ(home->characterAnimation->localScale(), (Vec3{240, 240, 1}));
    EXPECT_NEAR(home->lettres[2]->node().localScale().x, 1.9f, 1e-4);
    EXPECT_FLOAT_EQ(home->background->alpha(), 1);
  }
}

TEST_F(HomeControlTest, TheColourCycleHoldsEachColourForFourAndAHalfSeconds) {
  makeHome();
  frame();
  home->startAnimation();
  double start = clock;
  run(0.55);
  // The first colour step comes on the next frame and moves to entry 1; the first colour was entry 0.
  EXPECT_EQ(home->idColor, 1);
  EXPECT_EQ(core::SharedObject::currentThemeColor(), table(1));
  EXPECT_EQ(core::SharedObject::currentSecondThemeColor(), table(1, true));
  int steps = 0;
  int last = home->idColor;
  // Counted from the start of the intro, the steps fall near 4.5 s and 9 s, and the next would
  // come at 13.5 s. So 9.2 s takes in exactly two, and the index goes from 1 to 3.
  while (clock - start < 9.2) {
    frame();
    if (home->idColor != last) {
      ++steps;
      last = home->idColor;
      // Each step lands 4.5 s after the one before.
      EXPECT_NEAR(clock - start, 4.5 * steps, 2 * kFrame);
    }
  }
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(home->idColor, 3);
  // The shapes follow after the colour delay and the change time.
  run(2.7);
  navigation::testing::PageFixture::expectColorNear(home->play1->material->color, table(3));
  navigation::testing::PageFixture::expectColorNear(home->title[0]->material->color, table(3, true));
}

TEST_F(HomeControlTest, AOneColourCycleReappliesItsColourAndShortensTheDelayAfterWrapping) {
  makeHome({7});
  frame();
  home->startAnimation();
  run(0.6);
  // The step from position 0 would go to 1, past the end of a one-entry list, so it wraps to 0.
  EXPECT_EQ(home->idColor, 0);
  EXPECT_EQ(home->colorDelay, 1);
  EXPECT_EQ(core::SharedObject::currentThemeColor(), table(7));
  run(5);
  EXPECT_EQ(home->idColor, 0);
  navigation::testing::PageFixture::expectColorNear(home->play2->material->color, table(7));
}

TEST_F(HomeControlTest, EachPlayButtonSetsItsCharacterNumberAndLeadsToTheScanPage) {
  for (int number : {1, 2}) {
    // The first pass ends on the scan page, so each pass loads the home scene again.
    engine.loadScene(0);
    makeHome();
    frame();
    home->startAnimation();
    run(3);
    sw::log::Capture logs;
    (number == 1 ? home->play1Btn : home->play2Btn)->onClick();
    // The scene must not change during the bulge. These 0.3 s are added to `took` below, so that
    // the sum is measured from the click.
    run(0.3);
    EXPECT_EQ(sceneIndex(), 0);
    double took = runUntilSceneChanges(3);
    EXPECT_EQ(sceneIndex(), 1) << number;
    EXPECT_EQ(core::SharedObject::characterNumber(), number);
    // Bulge 0.4 s, then the relaxing 0.5 s and the asynchronous load.
    EXPECT_NEAR(0.3 + took, 0.95, 0.1);
    EXPECT_TRUE(logs.contains(number == 1 ? "1 personnage" : "2 personnages"));
  }
}

}  // namespace
}  // namespace sw::home::testing
