/*
 * Checks that preferences outlive the process's memory by writing values, calling reload() and
 * reading them back from the file in a temporary folder. The fixture points storage at that folder
 * before each test and back at the default afterwards. Damaged and absent files are covered too:
 * both yield no keys, but a damaged one is also logged.
 */
#include "platform/storage/preferences.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/engine/log.h"
#include "platform/storage/storage.h"
#include "platform/storage/temp_folder.h"

namespace sw::prefs {
namespace {

class Preferences : public ::testing::Test {
 protected:
  void SetUp() override {
    storage::setPersistentDataPath(dir_.path());
    reload();
  }
  // Runs before dir_ is destroyed; the reload keeps this test's values from reaching the next one.
  void TearDown() override {
    storage::useDefaultFolders();
    reload();
  }
  std::string file() const { return dir_ / "preferences.txt"; }
  test::TempFolder dir_;
};

TEST_F(Preferences, ValuesSurviveAReloadWithTheirTypes) {
  // Tab and newline also separate fields and records in the file, so they must be escaped, in keys
  // as well as values.
  const std::string awkward = "tab\there\nnew line \\ back\\slash\r";
  setString("dataSetsPresent", "0123456789_12/23/2026 10:00:00");
  setString(awkward, awkward);
  setInt("count", -42);
  setFloat("volume", 0.1f);
  setString("empty", "");
  reload();
  EXPECT_EQ(getString("dataSetsPresent"), "0123456789_12/23/2026 10:00:00");
  EXPECT_EQ(getString(awkward), awkward);
  EXPECT_EQ(getInt("count"), -42);
  // Compared exactly: the stored text needs enough digits to give back the same float.
  EXPECT_EQ(getFloat("volume"), 0.1f);
  EXPECT_TRUE(hasKey("empty"));
  EXPECT_EQ(getString("empty", "fallback"), "");
  // A key of another type, or no key, gives the fallback.
  EXPECT_EQ(getInt("dataSetsPresent", 7), 7);
  EXPECT_EQ(getString("count", "none"), "none");
  EXPECT_EQ(getFloat("missing", 2.5f), 2.5f);
  EXPECT_FALSE(hasKey("missing"));
}

TEST_F(Preferences, DeletingAndRetypingAKeyIsStored) {
  setString("key", "text");
  setInt("key", 3);
  setString("gone", "x");
  deleteKey("gone");
  deleteKey("never there");
  reload();
  EXPECT_EQ(getInt("key"), 3);
  EXPECT_FALSE(hasKey("gone"));
}

TEST_F(Preferences, ADamagedFileReadsAsEmptyWithALogLine) {
  // The last sample passes its length of 10 because the zero byte inside would otherwise end the
  // string early.
  const std::string damaged[] = {
      "",
      "not our file\n",
      "storywall preferences 1\ns\tkey\tvalue",  // the last line is torn
      "storywall preferences 1\nx\tkey\tvalue\n",
      "storywall preferences 1\ni\tkey\tnot a number\n",
      "storywall preferences 1\nf\tkey\t1.5e\n",
      "storywall preferences 1\ns\tkey\tbad \\q escape\n",
      "storywall preferences 1\ns\tno second tab\n",
      std::string("\xff\xfe\x00garbage", 10),
  };
  for (const std::string& bytes : damaged) {
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << bytes;
    reload();
    // Capture starts after reload(), so the log line must come from hasKey: the file is read on
    // first use.
    log::Capture capture;
    EXPECT_FALSE(hasKey("key")) << bytes;
    EXPECT_TRUE(capture.contains("damaged")) << bytes;
  }
  // The next change writes a sound file again.
  setInt("key", 1);
  reload();
  EXPECT_EQ(getInt("key"), 1);
}

TEST_F(Preferences, NoFileMeansNoKeysAndNoWriteUntilAChange) {
  EXPECT_FALSE(hasKey("dataSetsPresent"));
  EXPECT_FALSE(storage::exists(file()));
  // No save call follows: the change itself must create the file.
  setString("dataSetsPresent", "uid");
  EXPECT_TRUE(storage::exists(file()));
}

}  // namespace
}  // namespace sw::prefs
