// The word bubble: measuring and the one placing call, forced size, head placement, breathing, taps and their
// sounds, the link action.
#include "decorations/word_script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/shared_object.h"
#include "core/tools.h"
#include "platform/audio/audio_mixer.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/storage/storage.h"
#include "platform/text/text_engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"

namespace sw::decorations {
namespace {

constexpr double kFrame = 1.0 / 60;
// The widths come from this real font, which has to be installed on the machine that runs the
// tests.
constexpr const char* kFontPath = "/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf";

// Gives each test a scene with the shared services and a canvas but no word. Tests build their
// words with makeWord, set them up before the first frame where the start matters, then advance
// the clock with run. The placing callback leaves its count, width and target in the fields below.
struct WordScriptTest : ::testing::Test {
  Engine engine;
  Node* canvas = nullptr;
  int placings = 0;
  // Starts at -1 so that a word that was not placed differs from one placed with width 0.
  float placedWidth = -1;
  Node* placedTarget = nullptr;

  void SetUp() override {
    core::SharedObject::resetClassState();
    storage::setStreamingAssetsPath(std::filesystem::temp_directory_path().string());
    text::TextEngine::shared().addFontFile("Word Test", kFontPath);
    audio::installAudioMixer(engine);
    engine.registerScene(0, "words", [this](Scene& s) {
      Node* core = s.createNode("Core");
      core->addComponent<core::SharedObject>();
      core->addComponent<core::Tools>();
      canvas = s.createNode("Canvas");
      canvas->addComponent<ui::RectTransform>();
      canvas->addComponent<ui::Canvas>();
    });
    engine.loadScene(0);
    // Every sound loads as one second of silence named after its file.
    core::Tools::setAudioDecoder([](const std::string&, const std::string& name) {
      // 44100 mono samples at 44100 Hz last one second, which the fade and restart tests rely on
      // for their timing.
      return audio::AudioClip::fromSamples(std::vector<int16_t>(44100, 0), 44100, 1, name);
    });
  }
  void TearDown() override {
    core::Tools::setAudioDecoder(nullptr);
    core::SharedObject::resetClassState();
  }

  // A word as the story's template holds it: shape, ring, label and an 80-unit head on the left.
  wordScript* makeWord(const std::string& label, Vec3 at = {200, 300, 0}) {
    Node* root = engine.activeScene()->createNode("word", canvas);
    ui::rectOf(*root).setSize({10, 10});
    root->setLocalPosition(at);
    // The component is added before its parts exist. No frame runs until they are all wired, so
    // the word's first frame finds the shape, ring, head and text in place.
    auto* w = root->addComponent<wordScript>();
    auto image = [&](const char* name, Vec2 size) {
      Node* n = engine.activeScene()->createNode(name, root);
      ui::rectOf(*n).setSize(size);
      return n->addComponent<ui::Image>();
    };
    w->bg = image("bg", {50, 50});
    w->circle = image("circle", {50, 50});
    w->head = image("head", {80, 80});
    Node* t = engine.activeScene()->createNode("text", root);
    ui::rectOf(*t).setSize({400, 104});
    w->text = t->addComponent<ui::Text>();
    w->text->font = "Word Test";
    w->text->fontSize = 64;
    w->setLabel(label);
    // Records the placing call in the fixture. A test that needs the other arguments replaces this
    // callback before its first frame.
    w->onInit([this](float width, Node* target, float, float, Vec3) {
      ++placings;
      placedWidth = width;
      placedTarget = target;
    });
    return w;
  }
  void run(double seconds) {
    for (int i = 0, n = int(seconds / kFrame + 0.5); i < n; ++i) engine.frame(kFrame);
  }
  // The size of the rect, without the node's scale, so the breathing of the background does not
  // disturb a comparison.
  static Vec2 sizeOf(const Watch<ui::Image>& img) { return ui::rectOf(img->node()).size(); }
};

TEST_F(WordScriptTest, AMeasuredLabelGivesABubbleOfItsWidthPlusPaddingAndIsPlacedOnce) {
  wordScript* w = makeWord("grognement");
  // Set before the first frame because the placing call comes once and hands these values on;
  // later changes would miss it.
  w->setHorizontalAlign(12);
  w->setVerticalAlign(-35);
  w->setPos({4, 5, 0});
  float expected = text::TextEngine::shared().advanceOf("grognement", "Word Test", 64);
  // Stops here if the font gave no real measure, since the comparisons below would then prove
  // nothing.
  ASSERT_GT(expected, 100);
  float gotX = 0, gotY = 0;
  Vec3 gotPos;
  w->onInit([&](float width, Node* target, float x, float y, Vec3 p) {
    ++placings;
    placedWidth = width;
    placedTarget = target;
    gotX = x, gotY = y, gotPos = p;
  });
  run(1);
  EXPECT_EQ(w->text->text(), "grognement");
  EXPECT_FLOAT_EQ(w->width, expected);
  EXPECT_EQ(placings, 1);
  EXPECT_FLOAT_EQ(placedWidth, expected);
  EXPECT_EQ(placedTarget, &w->node());
  EXPECT_FLOAT_EQ(gotX, 12);
  EXPECT_FLOAT_EQ(gotY, -35);
  EXPECT_EQ(gotPos, (Vec3{4, 5, 0}));
  for (auto* img : {&w->bg, &w->circle}) {
    // The measured width plus 100 of padding; the height is the default 104.
    EXPECT_FLOAT_EQ(sizeOf(*img).x, expected + 100);
    EXPECT_FLOAT_EQ(sizeOf(*img).y, 104);
  }
  // The head sits left of the bubble: circle x - width / 2 - 38 - a quarter of its own width.
  Vec3 c = w->circle->node().worldPosition();
  Vec3 h = w->head->node().worldPosition();
  // The offset uses the text width without the padding. For a text 300 wide the head's centre lies
  // 150 + 38 + 20 = 208 left of the circle's, 20 being a quarter of the 80-unit head.
  EXPECT_NEAR(h.x, c.x - 0.5f * expected - 38 - 20, 1e-3);
  EXPECT_NEAR(h.y, c.y, 1e-3);
  // Two more seconds of frames must not bring a second placing.
  run(2);
  EXPECT_EQ(placings, 1);
}

TEST_F(WordScriptTest, WithoutAHeadPictureTheHeadIsHiddenButStillPlaced) {
  wordScript* w = makeWord("ploc");
  // Cleared before the first frame, so the layout has to place a head that is not shown.
  w->setHead(nullptr);
  run(0.2);
  EXPECT_FALSE(w->head->node().activeSelf());
  Vec3 c = w->circle->node().worldPosition();
  EXPECT_NEAR(w->head->node().worldPosition().x, c.x - 0.5f * w->width - 38 - 20, 1e-3);
}

TEST_F(WordScriptTest, TheBackgroundBreathesWithThePhaseOfGameTime) {
  wordScript* w = makeWord("toc");
  run(1);
  float s = w->scale;
  EXPECT_NEAR(s, 2.0f * 60 * kFrame, 1e-3);  // every frame from the first adds backgroundSpeed x dt
  Vec3 scale = w->bg->node().localScale();
  // After 60 frames the phase is 2, so x is sin(1.1) x 0.15 + 0.98, about 1.11, and y about 1.05.
  // The absolute value keeps both between 0.98 and 1.13: the shape swells and hardly shrinks below
  // its size.
  EXPECT_NEAR(scale.x, std::fabs(std::sin(0.55f * s) * 0.15f) + 0.98f, 1e-5);
  EXPECT_NEAR(scale.y, std::fabs(std::cos(0.55f * s) * 0.15f) + 0.98f, 1e-5);
  // Offset within the margin, turned by the drawn angle, never within 1 degree of straight.
  Vec3 p = w->bg->node().localPosition();
  EXPECT_LE(std::fabs(p.x), 5);
  EXPECT_LE(std::fabs(p.y), 5);
  EXPECT_GE(std::fabs(w->randomInstance), 1);
  EXPECT_LE(std::fabs(w->randomInstance), 5);
  EXPECT_EQ(w->angle, w->randomInstance);
}

TEST_F(WordScriptTest, TheThemeColourPaintsTheShapeOnlyThroughItsOwnMaterial) {
  core::SharedObject::setThemeColorId(3);
  wordScript* a = makeWord("a");
  // The second word is the control: recolouring the first must leave its material alone.
  wordScript* b = makeWord("b");
  run(0.1);
  Color theme = core::SharedObject::Instance()->themeColor();
  EXPECT_EQ(a->color, theme);
  // The material takes the theme colour with full alpha, whatever alpha the theme colour has.
  EXPECT_EQ(a->bg->material->color, theme.withAlpha(1));
  a->changeBgColor({0.2f, 0.3f, 0.4f, 1});
  EXPECT_EQ(a->bg->material->color, (Color{0.2f, 0.3f, 0.4f, 1}));
  EXPECT_EQ(b->bg->material->color, theme.withAlpha(1));
  a->changeColor({0.2f, 0.2f, 0.2f, 1});
  EXPECT_EQ(a->circle->color, (Color{0.2f, 0.2f, 0.2f, 1}));
  // Dark grey does not read on that slate blue: the label is written in white.
  EXPECT_EQ(a->text->color, Color::white());
}

TEST_F(WordScriptTest, EveryThemeColourGetsALabelOfAtLeastFourAndAHalfToOne) {
  const core::SharedObject& shared = *core::SharedObject::Instance();
  const Color dark = core::SharedObject::hexToRgb("333333ff");
  int changed = 0;
  for (const auto& entry : shared.getColors()) {
    for (Color wanted : {dark, Color::white()}) {
      Color ink = wordScript::readableInk(wanted, entry.color.withAlpha(1));
      EXPECT_GE(wordScript::contrast(ink, entry.color), wordScript::kMinContrast)
          << entry.color.r << "," << entry.color.g << "," << entry.color.b;
      if (ink != wanted) ++changed;
    }
  }
  // Both inks are kept where they read: only the colours where one of them does not change it.
  EXPECT_GT(changed, 0);
  // Two inks for each colour make 2 x kColorCount tries, so staying below that shows that at least
  // one wanted ink was kept.
  EXPECT_LT(changed, 2 * core::SharedObject::kColorCount);
}

TEST(WordInk, ContrastFollowsTheWebsFormula) {
  struct Case {
    Color a, b;
    float ratio;
  };
  // The ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance. White on black is 1.05
  // / 0.05 = 21; red has luminance 0.2126, so white on it gives 1.05 / 0.2626, about 4.0.
  for (const Case& c : {Case{Color::white(), {0, 0, 0, 1}, 21}, Case{Color::white(), Color::white(), 1},
                        Case{core::SharedObject::hexToRgb("333333ff"), Color::white(), 12.63f},
                        Case{{1, 0, 0, 1}, Color::white(), 4.0f}})
    EXPECT_NEAR(wordScript::contrast(c.a, c.b), c.ratio, 0.01f);
  // A mid grey reads with neither dark grey nor white: black.
  Color mid{0.5f, 0.5f, 0.5f, 1};
  // This grey has luminance 0.214: white reaches about 3.98 and dark grey 3.18, while black
  // reaches 5.28.
  EXPECT_EQ(wordScript::readableInk(Color::white(), mid), (Color{0, 0, 0, 1}));
}

TEST_F(WordScriptTest, TheLabelInkFollowsTheBubblesColourOnceTheWidgetStarts) {
  // White asked at night on a theme colour it does not read on.
  const auto& colors = core::SharedObject::Instance()->getColors();
  int id = 0;
  // Finds the first theme colour on which white falls short. The range test comes first so that
  // the list is not read past its end, and the assertion below fails if no such colour exists.
  while (id < core::SharedObject::kColorCount &&
         wordScript::contrast(Color::white(), colors[size_t(id)].color) >= wordScript::kMinContrast)
    ++id;
  ASSERT_LT(id, core::SharedObject::kColorCount);
  core::SharedObject::setThemeColorId(id);
  wordScript* w = makeWord("hop");
  // Asked before the widget has started and taken the theme colour, so the ink must be chosen
  // again once the bubble's colour is known.
  w->changeColor(Color::white());
  run(0.1);
  const Color theme = core::SharedObject::Instance()->themeColor();
  EXPECT_NE(w->text->color, Color::white());
  EXPECT_GE(wordScript::contrast(w->text->color, theme), wordScript::kMinContrast);
  // Only the label is adjusted for contrast; the ring keeps the white that was asked for.
  EXPECT_EQ(w->circle->color, Color::white());
}

TEST_F(WordScriptTest, AForcedSizeNeverMeasuresNorBreathesAndItsTapRunsOnlyTheLinkAction) {
  wordScript* w = makeWord("TÉLÉCHARGEZ\nDES PERSONNAGES");
  // Forced before the first frame, so the label is not measured. The width still gets its 100 of
  // padding, 600 becoming 700, while the height of 224 is used as given.
  w->forceSize(600, 224);
  int links = 0, sounds = 0;
  w->onClickCallBack([&] { ++links; });
  // A sound is set as well as the link, to show that the link tap leaves it alone.
  w->setActionId("ploc", [&](wordScript*) { ++sounds; });
  run(0.5);
  EXPECT_TRUE(w->sizeForsed);
  EXPECT_FLOAT_EQ(w->width, 600);
  EXPECT_FLOAT_EQ(sizeOf(w->bg).x, 700);
  EXPECT_FLOAT_EQ(sizeOf(w->bg).y, 224);
  EXPECT_FLOAT_EQ(sizeOf(w->circle).x, 700);
  // The breathing phase has not moved in half a second, where a measured word would have reached
  // 1.
  EXPECT_EQ(w->scale, 0);
  EXPECT_EQ(w->bg->node().localScale(), (Vec3{1, 1, 1}));
  EXPECT_EQ(placings, 1);
  EXPECT_FLOAT_EQ(placedWidth, 600);
  w->onPdfLinkClick();
  run(0.1);
  EXPECT_EQ(links, 1);
  EXPECT_EQ(sounds, 0);
  EXPECT_FALSE(w->audioSource->isPlaying());
}

TEST_F(WordScriptTest, AForcedHeightOfZeroKeepsTheDefaultHeight) {
  wordScript* w = makeWord("x");
  w->forceSize(300, 0);
  // No frame has run: forceSize applies the size at once.
  EXPECT_FLOAT_EQ(w->height, 104);
  EXPECT_FLOAT_EQ(sizeOf(w->bg).y, 104);
}

TEST_F(WordScriptTest, ATapPlaysItsEffectAndASecondTapAfterAFadeComesBackAtFullVolume) {
  wordScript* w = makeWord("grrr");
  std::vector<wordScript*> told;
  w->setActionId("grrr", [&](wordScript* word) { told.push_back(word); });
  run(0.2);
  // Capturing starts after the word has settled, so the messages found below come from the tap.
  log::Capture logs;
  w->onClick();
  // The callback and the analytics hit come with the request, the sound on a later frame.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], w);
  EXPECT_TRUE(logs.contains("Sound actionId:grrr"));
  EXPECT_TRUE(logs.contains("Mots interactifs"));
  EXPECT_FALSE(w->audioSource->isPlaying());
  run(0.1);
  ASSERT_TRUE(w->audioSource->isPlaying());
  EXPECT_EQ(w->audioSource->clip()->name(), "sounds/fx/grrr.mp3");
  EXPECT_FALSE(w->audioSource->loop());
  EXPECT_TRUE(logs.contains("clip:sounds/fx/grrr.mp3"));

  // Faded half way, then tapped again: the second sound starts over at volume 1 and stays there.
  w->soundFadeOut();
  // The bounds are wide on purpose: they show a fade under way without fixing its curve.
  run(0.5);
  EXPECT_LT(w->audioSource->volume(), 0.95f);
  EXPECT_GT(w->audioSource->volume(), 0.05f);
  w->onClick();
  run(0.05);
  EXPECT_FLOAT_EQ(w->audioSource->volume(), 1);
  // The first sound had been playing for over half a second, so a position under 0.1 s means a
  // restart and not a mere return of the volume.
  EXPECT_LT(w->audioSource->position(), 0.1f);
  // Longer than what was left of the fade. If the second tap did not stop it, it would pull the
  // volume down again here.
  run(2);
  EXPECT_FLOAT_EQ(w->audioSource->volume(), 1);
}

TEST_F(WordScriptTest, AFinishedFadeLeavesTheWordSilentUntilItsNextTap) {
  wordScript* w = makeWord("ploc");
  // A null callback is accepted, and the tap still plays its sound.
  w->setActionId("ploc", nullptr);
  run(0.2);
  w->onClick();
  run(0.1);
  w->soundFadeOut();
  // Runs past the end of the fade, so the next tap has to raise the volume from 0 with no fade
  // left to cancel.
  run(2.1);
  EXPECT_FLOAT_EQ(w->audioSource->volume(), 0);
  w->onClick();
  run(0.1);
  EXPECT_FLOAT_EQ(w->audioSource->volume(), 1);
  EXPECT_TRUE(w->audioSource->isPlaying());
}

TEST_F(WordScriptTest, PressingSwellsByATenthAndReleasingReturns) {
  wordScript* w = makeWord("toc");
  run(0.1);
  // A starting scale other than 1 tells adding from multiplying: the press adds 0.1 and gives 2.1,
  // where a factor of 1.1 would give 2.2.
  w->node().setLocalScale({2, 2, 2});
  w->onDown();
  run(0.4);
  EXPECT_NEAR(w->node().localScale().x, 2.1f, 1e-4);
  w->onUp();
  // Letting go must return to the scale the word had before the press, 2, and not to 1.
  run(0.4);
  EXPECT_NEAR(w->node().localScale().x, 2.0f, 1e-4);
}

}  // namespace
}  // namespace sw::decorations
