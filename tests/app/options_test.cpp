// Command-line options of the host.
#include <gtest/gtest.h>

#include <vector>

#include "app/host.h"
#include "app/shared_values.h"
#include "core/shared_object.h"
#include "scenes/scenes.h"

namespace sw::app {
namespace {

// Builds the argument array as main would receive it, with the program name first, since
// parseOptions gets a count and an array. The list is taken by value, so inserting the name leaves
// the caller's list as it was. The array has no closing null pointer, unlike main's, so parsing
// has to stop by the count.
std::optional<Options> parse(std::vector<const char*> args, std::string& error) {
  args.insert(args.begin(), "storywall");
  return parseOptions(int(args.size()), const_cast<char**>(args.data()), error);
}

TEST(OptionsTest, AWindowDrawsItsSeedFromTheSystemAtEveryStartAndAHeadlessRunKeepsOne) {
  std::string error;
  auto window = parse({}, error);
  auto headless = parse({"--headless"}, error);
  auto seeded = parse({"--seed", "7"}, error);
  // All three results are optionals that are dereferenced below, so the test has to stop here if
  // one is empty.
  ASSERT_TRUE(window && headless && seeded) << error;
  // Two starts of the window: two seeds (equal once in 2^64), so the gate's questions differ.
  EXPECT_NE(runSeed(*window), runSeed(*window));
  EXPECT_EQ(runSeed(*headless), 1u);
  // Asking twice of the same options shows that a headless run draws nothing new; the window's
  // options above give a different seed at each call.
  EXPECT_EQ(runSeed(*headless), runSeed(*headless));
  EXPECT_EQ(runSeed(*seeded), 7u);
}

TEST(OptionsTest, ReadsEveryOption) {
  std::string error;
  // An option given twice adds to its list in the order given: the two --snapshot-at values become
  // two entries, each split at the equals sign into a time and a file, so "2=b.json" gives 2 and
  // "b.json". An option with a single value, such as --size, fills plain fields instead: "300x400"
  // becomes width 300 and height 400.
  auto o = parse({"--headless", "--fps",         "30",       "--until",       "2.5",      "--seed",
                  "7",          "--snapshot-at", "1=a.json", "--snapshot-at", "2=b.json", "--screenshot-at",
                  "0.5=c.png",  "--size",        "300x400",  "--log",         "l.txt",    "--assets",
                  "/a",         "--data-dir",    "/d",       "--script",      "s.txt",    "--camera",
                  "virtual"},
                 error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->headless);
  EXPECT_EQ(o->fps, 30);
  EXPECT_EQ(*o->until, 2.5);
  EXPECT_EQ(o->seed, 7u);
  ASSERT_EQ(o->snapshots.size(), 2u);
  EXPECT_EQ(o->snapshots[1], (std::pair<double, std::string>{2, "b.json"}));
  EXPECT_EQ(o->screenshots[0].second, "c.png");
  EXPECT_EQ(o->width, 300);
  EXPECT_EQ(o->height, 400);
  EXPECT_EQ(o->dataDir, "/d");
  EXPECT_EQ(o->camera, "virtual");
  // Neither --scene nor --set was on that command line, so these two lines check the defaults:
  // scene 0 and no assignments.
  EXPECT_EQ(o->scene, 0);
  EXPECT_TRUE(o->sets.empty());
  // Assignments are kept whole and in order, including the commas and the trailing one in "1,2,".
  // Parsing does not check them against the shared values; setSharedValue does that, as tested
  // further down.
  o = parse({"--scene", "3", "--set", "currentAssetId=12", "--set", "histoiresLus=1,2,"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->scene, 3);
  EXPECT_EQ(o->sets, (std::vector<std::string>{"currentAssetId=12", "histoiresLus=1,2,"}));
}

TEST(OptionsTest, HelpAndVersionAreFlags) {
  std::string error;
  auto o = parse({"--help"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->help);
  EXPECT_FALSE(o->version);
  o = parse({"-h"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->help);
  o = parse({"--headless", "--version"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->version);
  EXPECT_FALSE(o->help);
  // Searching backwards from position 0 can only match at the very start, so this tests that the
  // text begins with "storywall " and puts no condition on the version that follows.
  EXPECT_EQ(versionText().rfind("storywall ", 0), 0u);
}

TEST(OptionsTest, RejectsBadValues) {
  // Each row is a whole command line that must be refused. A row with only the option's name
  // covers a missing value, which is a different case from an empty one.
  const std::vector<std::vector<const char*>> bad = {
      {"--fps", "0"},
      {"--until"},
      {"--until", "x"},
      {"--snapshot-at", "a.json"},
      {"--snapshot-at", "-1=a"},
      {"--size", "12"},
      {"--size", "0x100"},
      {"--bogus"},
      // Numbers that would never end a run, or overflow converting to an integer.
      {"--until", "1e308"},
      {"--fps", "1e9"},
      {"--seed", "1e30"},
      {"--seed", "1.5"},
      {"--seed", "-1"},
      // An empty folder would silently mean the real data folder.
      {"--data-dir", ""},
      {"--assets", ""},
      {"--camera", ""},
      // A camera that does not exist would only be noticed on the scan page, which could then find nothing.
      {"--camera", "/no/such/camera"},
      {"--camera", "/dev/video-none"},
      {"--camera", "99999999999999999999"},
      {"--camera", "256"},
      {"--camera", "Virtual"},
      {"--scene", "-1"},
      {"--scene", "1.5"},
      {"--scene", "x"},
      {"--set", "novalue"},
      {"--set", "=3"},
      {"--set"}};
  for (auto& args : bad) {
    // A fresh string for each row, so that a message left by an earlier row cannot satisfy the
    // check that this one explains itself.
    std::string error;
    // Because parse works on a copy, args[0] is still the option under test here and not the
    // program name.
    EXPECT_FALSE(parse(args, error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

TEST(OptionsTest, TakesCamerasThatExist) {
  // Existing things are taken at start even when they are not cameras: opening them is the scan page's
  // business (it then falls back to the virtual camera).
  for (const char* camera : {"virtual", "/dev/null", "/tmp", "/etc/hostname"}) {
    std::string error;
    // The three paths must exist on the machine that runs the test, since parsing refuses a camera
    // path that does not.
    auto o = parse({"--camera", camera}, error);
    ASSERT_TRUE(o) << camera << ": " << error;
    EXPECT_EQ(o->camera, camera);
  }
}

TEST(SharedValuesTest, SetsClassLevelValuesByNameCheckingTheirType) {
  // The values belong to the class and outlive a test, so they are reset both before and after.
  // Without the last reset, a later test in the same process would start with currentAssetId at
  // 12.
  scenes::resetApplicationState();
  struct Case {
    const char* assignment;
    const char* error;  // empty: accepted
  };
  // Order matters: the accepted assignments come first and the refused ones for the same names
  // follow. The checks after the loop therefore also prove that a refusal leaves the old value
  // alone: characterNumber is set to 2, then refused three times, and must still be 2.
  const Case cases[] = {
      {"currentAssetId=12", ""},
      {"characterNumber=2", ""},
      {"coefTimeIntro=0.25", ""},
      {"trackingAccess=false", ""},
      {"histoiresLus=3,7,", ""},
      {"currentThemeColor=ff000080", ""},
      {"currentSecondThemeColor=0,0.5,1,1", ""},
      {"characterNumber=two", "characterNumber takes a whole number, not 'two'"},
      {"characterNumber=1.5", "whole number"},
      {"characterNumber=99999999999", "whole number"},
      {"coefTimeIntro=fast", "coefTimeIntro takes a number"},
      {"trackingAccess=yes", "true or false"},
      {"currentThemeColor=red", "r,g,b,a or hex"},
      {"currentThemeColor=1,0,0", "r,g,b,a or hex"},
      // Values that index tables stay within them.
      {"currentStyleId=2147483647", "currentStyleId takes 0 to 9, not '2147483647'"},
      {"themeColorId=50", "themeColorId takes 0 to 49"},
      {"currentTargetId=-1", "currentTargetId takes 0 to 99"},
      {"oldCharacterId=-1", ""},
      {"nothing=1", "no shared value named nothing (known: themeColorId"},
      {"=1", "NAME=VALUE"},
  };
  for (const Case& c : cases) {
    std::string error;
    bool ok = setSharedValue(c.assignment, error);
    // An empty expected text means the assignment must be accepted. Otherwise the text only has to
    // occur somewhere in the message.
    EXPECT_EQ(ok, !*c.error) << c.assignment << ": " << error;
    if (*c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
  EXPECT_EQ(core::SharedObject::currentAssetId(), 12);
  EXPECT_EQ(core::SharedObject::characterNumber(), 2);
  EXPECT_FLOAT_EQ(core::SharedObject::coefTimeIntro(), 0.25f);
  EXPECT_FALSE(core::SharedObject::trackingAccess());
  EXPECT_EQ(core::SharedObject::histoiresLus(), "3,7,");
  EXPECT_FLOAT_EQ(core::SharedObject::currentThemeColor().r, 1);
  // Hex colours give two digits to each channel: ff is 1 for red, and the last pair, 80, is 128 of
  // 255, about 0.502, hence the tolerance. The comma form used for the second colour gives the
  // channels directly as fractions.
  EXPECT_NEAR(core::SharedObject::currentThemeColor().a, 0.502f, 1e-3);
  EXPECT_FLOAT_EQ(core::SharedObject::currentSecondThemeColor().g, 0.5f);
  scenes::resetApplicationState();
}

}  // namespace
}  // namespace sw::app
