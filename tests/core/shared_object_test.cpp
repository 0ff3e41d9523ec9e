// The shared state: the character setter, the read list, colours and callbacks.
#include "core/shared_object.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/engine/engine.h"

namespace sw::core {
namespace {

class SharedObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The ids, the read list and the callbacks belong to the class, not to the scene's object, so
    // they outlive each test's Engine. Without this reset a test would start from what the one
    // before left.
    SharedObject::resetClassState();
    // The builder registered above runs during this call, and only then does `shared` point to a
    // component.
    engine.registerScene(
        0, "a", [this](Scene& s) { shared = s.createNode("SharedObject")->addComponent<SharedObject>(); });
    engine.loadScene(0);
  }
  Engine engine;
  SharedObject* shared = nullptr;
};

// Channels are quotients such as 250/255, hence the small tolerance. A caller that leaves out the
// alpha also checks that the colour is opaque.
void expectColor(RGBA c, float r, float g, float b, float a = 1) {
  EXPECT_NEAR(c.r, r, 1e-6);
  EXPECT_NEAR(c.g, g, 1e-6);
  EXPECT_NEAR(c.b, b, 1e-6);
  EXPECT_NEAR(c.a, a, 1e-6);
}

TEST_F(SharedObjectTest, InitialClassStateOfAProcess) {
  EXPECT_TRUE(SharedObject::trackingAccess());
  EXPECT_FLOAT_EQ(SharedObject::coefTimeIntro(), 1.0f);
  EXPECT_EQ(SharedObject::histoiresLus(), "");
  EXPECT_EQ(SharedObject::characterNumber(), 0);
  // Before a theme id is set the colour is fully transparent black, alpha 0 included.
  expectColor(SharedObject::currentThemeColor(), 0, 0, 0, 0);
  EXPECT_EQ(SharedObject::Instance(), shared);
}

TEST_F(SharedObjectTest, FirstAndSecondCharacter) {
  // The rows build on one another: each starts from the state the row before left, so they cannot
  // be reordered. Id 23 shows how an id is split: the target and theme stay 23, while the style is
  // 2 and the character is 3.
  struct Step {
    bool canAddSecond;
    int id;
    int target, style, character, oldCharacter, oldTarget, number;
  };
  // One scan of 3, then 7 as the second, then 3 again as a second (the same target gives 0).
  const Step steps[] = {
      {false, 3, 3, 0, 3, 3, 3, 0},
      {true, 7, 7, 0, 7, 3, 3, 2},
      {true, 3, 3, 0, 3, 3, 3, 0},
      {false, 23, 23, 2, 3, 3, 23, 0},
  };
  for (const Step& s : steps) {
    // The flag has to be set before the id, because it decides what the setter does with the old
    // values. With it, 7 after 3 keeps 3 as old character and old target and gives number 2;
    // without it, 23 also becomes the old target.
    SharedObject::setCanAddSecond(s.canAddSecond);
    SharedObject::setCurrentCharacterId(s.id);
    SCOPED_TRACE(s.id);
    EXPECT_EQ(SharedObject::currentTargetId(), s.target);
    EXPECT_EQ(SharedObject::themeColorId(), s.target);
    EXPECT_EQ(SharedObject::currentStyleId(), s.style);
    EXPECT_EQ(SharedObject::currentCharacterId(), s.character);
    EXPECT_EQ(SharedObject::oldCharacterId(), s.oldCharacter);
    EXPECT_EQ(SharedObject::oldTargetId(), s.oldTarget);
    EXPECT_EQ(SharedObject::characterNumber(), s.number);
  }
}

TEST_F(SharedObjectTest, ReadListAddsOnlyWhatItDoesNotContain) {
  SharedObject::setHistoiresLus("4");
  EXPECT_EQ(SharedObject::histoiresLus(), "4,");
  SharedObject::setHistoiresLus("4");
  EXPECT_EQ(SharedObject::histoiresLus(), "4,");
  // The stored list passes through the same setter: appended once with one more comma, then found.
  SharedObject::resetClassState();
  SharedObject::setHistoiresLus("4,12,");
  EXPECT_EQ(SharedObject::histoiresLus(), "4,12,,");
  SharedObject::setHistoiresLus("4,12,");
  EXPECT_EQ(SharedObject::histoiresLus(), "4,12,,");
  // Whole entries count, not substrings: 1 and 2 are not read because 12 is.
  SharedObject::setHistoiresLus("1");
  EXPECT_EQ(SharedObject::histoiresLus(), "4,12,,1,");
  SharedObject::setHistoiresLus("2");
  EXPECT_EQ(SharedObject::histoiresLus(), "4,12,,1,2,");
  // Single entries, a stored list with its comma and the empty text are all found already, so none
  // of the six calls changes the list.
  for (const char* again : {"1", "2", "12", "4", "4,12,", ""}) SharedObject::setHistoiresLus(again);
  EXPECT_EQ(SharedObject::histoiresLus(), "4,12,,1,2,");
}

TEST_F(SharedObjectTest, ReadListRestoredAfterAStoryOfTheSameDigits) {
  // Story 1 read first, then a stored "12," restored: both kept.
  SharedObject::setHistoiresLus("1");
  SharedObject::setHistoiresLus("12,");
  EXPECT_EQ(SharedObject::histoiresLus(), "1,12,,");
  SharedObject::setHistoiresLus("12,");
  EXPECT_EQ(SharedObject::histoiresLus(), "1,12,,");
}

TEST_F(SharedObjectTest, HexToRgbReadsSixCharacters) {
  // 0x33 is 51, and 51/255 is 0.2. The last two digits are not read as alpha: the colours below
  // ending in FF and 00 both come out opaque.
  expectColor(SharedObject::hexToRgb("333333ff"), 0.2f, 0.2f, 0.2f);
  expectColor(SharedObject::hexToRgb("fab91aFF"), 250 / 255.f, 185 / 255.f, 26 / 255.f);
  expectColor(SharedObject::hexToRgb("fab91a00"), 250 / 255.f, 185 / 255.f, 26 / 255.f);
  // Five digits leave the third channel incomplete, which is a different exception from a digit
  // that is not hexadecimal.
  EXPECT_THROW(SharedObject::hexToRgb("33333"), std::out_of_range);
  EXPECT_THROW(SharedObject::hexToRgb("zz3333ff"), std::invalid_argument);
}

TEST_F(SharedObjectTest, ThemeColoursComeFromTheTable) {
  SharedObject::setThemeColorId(36);
  expectColor(shared->themeThirdColor(), 0xdf / 255.f, 0xdf / 255.f, 0xdf / 255.f);
  SharedObject::setThemeColorId(4);
  expectColor(shared->themeSecondeColor(), 0x27 / 255.f, 0x9f / 255.f, 0xda / 255.f);
  expectColor(shared->getColors()[49].color, 0xff / 255.f, 0xb4 / 255.f, 0x07 / 255.f);
  // The setter takes the id unchecked; the throw comes only when a colour is looked up with it.
  SharedObject::setThemeColorId(50);
  EXPECT_THROW(shared->themeColor(), std::out_of_range);
}

TEST_F(SharedObjectTest, TargetIdsAreDecimal) {
  EXPECT_EQ(SharedObject::targetIdToInt("7"), 7);
  EXPECT_EQ(SharedObject::targetIdToInt("-3"), -3);
  // The whole text has to be a number: digits followed by a letter do not pass as 7, nor does
  // empty text pass as 0.
  EXPECT_THROW(SharedObject::targetIdToInt("7a"), std::invalid_argument);
  EXPECT_THROW(SharedObject::targetIdToInt(""), std::invalid_argument);
}

TEST_F(SharedObjectTest, CallbacksReplaceAndMissingOnesDoNothing) {
  SharedObject::onTrackingLostCB();  // none registered
  int first = 0, second = 0;
  SharedObject::onTrackingFound([&] { ++first; });
  // Registering again replaces the earlier callback instead of adding to it, so one event counts
  // once, in `second`.
  SharedObject::onTrackingFound([&] { ++second; });
  SharedObject::onTrackingFoundCB();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(SharedObjectTest, EachSceneObjectRegistersAndClassStateSurvives) {
  SharedObject::setCurrentAssetId(12);
  engine.registerScene(1, "b", [](Scene& s) { s.createNode("SharedObject")->addComponent<SharedObject>(); });
  engine.loadScene(1);
  ASSERT_NE(SharedObject::Instance(), nullptr);
  // Instance() has to follow the scene change to the new scene's object, while the asset id set
  // before the change is kept.
  EXPECT_EQ(&SharedObject::Instance()->scene(), engine.activeScene());
  EXPECT_EQ(SharedObject::currentAssetId(), 12);
}

}  // namespace
}  // namespace sw::core
