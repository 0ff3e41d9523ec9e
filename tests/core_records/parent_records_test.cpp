/*
 * Checks the parents' settings file, the dates on which stories were first finished, the list
 * built from those dates and the read list, and the calendar's date texts. The fixture points
 * storage at a fresh temporary folder and fixes today's date, so files and dates are predictable;
 * it undoes both afterwards because they are global to the process. A finished story passes
 * through three places: the list in SharedObject, the player record written by saveReadList() and
 * the dates file written by noteStoryFinished(). Forgetting has to empty all three.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/parent_settings.h"
#include "core/persisted_records.h"
#include "core/read_dates.h"
#include "core/saved_data.h"
#include "core/shared_object.h"
#include "platform/engine/calendar.h"
#include "platform/engine/log.h"
#include "platform/storage/storage.h"
#include "platform/storage/temp_folder.h"

namespace sw::core {
namespace {

// Counts line ends, so a message without its final newline would not be counted.
size_t lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

class ParentRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedObject::resetClassState();
    storage::setPersistentDataPath(dir_.path());
    calendar::setFixedToday(calendar::Date{2026, 3, 14});
  }
  void TearDown() override {
    calendar::setFixedToday(std::nullopt);
    storage::useDefaultFolders();
    SharedObject::resetClassState();
  }
  // Reads the record from disk, not the list in memory. value() throws when there is nothing to
  // read, so a missing file cannot pass for an empty list.
  std::string stored() const {
    return SavedData::fromBytes(storage::readFile(playerInfoPath()).value()).histoiresLus;
  }
  test::TempFolder dir_;
};

TEST_F(ParentRecords, SettingsDefaultWithoutAFileAndSurviveAWriteAndRead) {
  EXPECT_EQ(ParentSettings::load(), ParentSettings{});
  EXPECT_EQ(ParentSettings{}.sleepTimerMinutes, kSleepTimerOff);
  EXPECT_FALSE(storage::exists(parentSettingsPath())) << "loading alone writes nothing";
  // Every choice on offer has to be one that load() accepts, or a saved setting would come back as
  // the default.
  for (int minutes : kSleepTimerChoices) {
    ParentSettings s{minutes, TextSize::Large, ReadingFont::Dyslexic};
    ASSERT_TRUE(s.save());
    EXPECT_EQ(ParentSettings::load(), s) << minutes;
  }
}

TEST_F(ParentRecords, DamagedSettingsGiveTheDefaultsWithOneLine) {
  // Several of these are well-formed JSON and still refused: an array, a missing version, version
  // 2, 7 minutes, a number given as text. One bad value discards the whole file, not just its key.
  const char* damaged[] = {
      "",
      "{\"version\": 1, \"sleepTimerMinutes\": 5",
      "[1, 2]",
      "{\"sleepTimerMinutes\": 5}",
      "{\"version\": 2, \"sleepTimerMinutes\": 5}",
      "{\"version\": 1, \"sleepTimerMinutes\": 7}",
      "{\"version\": 1, \"sleepTimerMinutes\": \"5\"}",
      "{\"version\": 1, \"textSize\": \"huge\"}",
      "{\"version\": 1, \"font\": 3}",
  };
  for (const char* text : damaged) {
    ASSERT_TRUE(storage::writeFileAtomic(parentSettingsPath(), text));
    // A new capture on each pass, so the single line counted belongs to this load alone.
    log::Capture capture;
    EXPECT_EQ(ParentSettings::load(), ParentSettings{}) << text;
    EXPECT_EQ(lines(capture.text()), 1u) << text << "\n" << capture.text();
    EXPECT_TRUE(capture.contains(kParentSettingsFile)) << text;
  }
  // The next choice replaces the damaged file.
  ParentSettings chosen{10, TextSize::Normal, ReadingFont::Default};
  ASSERT_TRUE(chosen.save());
  EXPECT_EQ(ParentSettings::load(), chosen);
}

TEST_F(ParentRecords, AStoryKeepsTheDayItWasFirstFinished) {
  EXPECT_TRUE(loadReadDates().empty());
  ASSERT_TRUE(noteStoryFinished(4));
  // The day moves on before story 4 is noted again, so a second note that overwrote the first
  // would show 20 March instead of 14.
  calendar::setFixedToday(calendar::Date{2026, 3, 20});
  ASSERT_TRUE(noteStoryFinished(12));
  ASSERT_TRUE(noteStoryFinished(4));
  std::vector<ReadDate> expected = {{4, {2026, 3, 14}}, {12, {2026, 3, 20}}};
  EXPECT_EQ(loadReadDates(), expected);
}

TEST_F(ParentRecords, DamagedDatesAreKeptAsideWithOneLineAndStartAfresh) {
  // The last two entries have the right shape but impossible values: 30 February and a negative
  // story id.
  const char* damaged[] = {
      "not json",
      "{\"version\": 1}",
      "{\"version\": 1, \"firstFinished\": [{\"story\": 4}]}",
      "{\"version\": 1, \"firstFinished\": [{\"story\": 4, \"date\": \"2026-02-30\"}]}",
      "{\"version\": 1, \"firstFinished\": [{\"story\": -3, \"date\": \"2026-02-03\"}]}",
  };
  int n = 0;
  for (const char* text : damaged) {
    ASSERT_TRUE(storage::writeFileAtomic(readDatesPath(), text));
    log::Capture capture;
    EXPECT_TRUE(loadReadDates().empty()) << text;
    EXPECT_EQ(lines(capture.text()), 1u) << text << "\n" << capture.text();
    // Each damaged file gets a name of its own: ".damaged" for the first, then ".damaged.1" up to
    // ".damaged.4" for the fifth.
    std::string aside = readDatesPath() + ".damaged" + (n == 0 ? "" : "." + std::to_string(n));
    EXPECT_EQ(storage::readFile(aside), std::string(text));
    ++n;
  }
  ASSERT_TRUE(noteStoryFinished(7));
  EXPECT_EQ(loadReadDates().size(), 1u);
}

TEST_F(ParentRecords, ForgettingEmptiesTheListItsFileAndTheDates) {
  ASSERT_EQ(restoreReadList(), ReadListRestore::Created);
  for (int id : {4, 12}) {
    // The setter comes first because saveReadList() writes what the list in memory holds.
    SharedObject::setHistoiresLus(std::to_string(id));
    ASSERT_TRUE(saveReadList());
    ASSERT_TRUE(noteStoryFinished(id));
  }
  ASSERT_EQ(stored(), "4,12,");
  ASSERT_TRUE(forgetStoriesRead());
  EXPECT_EQ(SharedObject::histoiresLus(), "");
  EXPECT_EQ(stored(), "");
  EXPECT_TRUE(loadReadDates().empty());
  // The next home start merges the empty stored list: still nothing; a story read afterwards starts a new
  // list.
  ASSERT_EQ(restoreReadList(), ReadListRestore::Restored);
  EXPECT_EQ(SharedObject::histoiresLus(), "");
  SharedObject::setHistoiresLus("12");
  ASSERT_TRUE(saveReadList());
  EXPECT_EQ(stored(), "12,");
}

TEST_F(ParentRecords, StoriesShowNewestFirstEachOnce) {
  // Story 9 has the latest date but is in none of the lists below, so it must never appear.
  std::vector<ReadDate> dates = {{4, {2026, 1, 2}}, {12, {2026, 1, 5}}, {9, {2026, 1, 6}}};
  struct Case {
    const char* list;
    std::vector<int> ids;
    int withDates;
  };
  const Case cases[] = {
      {"", {}, 0},
      {"4,12,", {12, 4}, 2},
      // The stored list merged once more (",,"), a story read twice, one read before dates were kept (3).
      {"3,4,,12,4,", {12, 4, 3}, 2},
      // Dates of stories no longer listed are never shown.
      {"12,", {12}, 1},
      {"5,3,", {3, 5}, 0},
  };
  for (const Case& c : cases) {
    // The order comes from the list, where a repeated story counts at its first place.
    // "3,4,,12,4," reads as 3, 4, 12 and is turned round to 12, 4, 3; only 12 and 4 have dates.
    auto stories = storiesReadNewestFirst(c.list, dates);
    std::vector<int> ids;
    int withDates = 0;
    for (const auto& s : stories) {
      ids.push_back(s.assetId);
      withDates += s.date.has_value();
    }
    EXPECT_EQ(ids, c.ids) << c.list;
    EXPECT_EQ(withDates, c.withDates) << c.list;
  }
}

TEST(Calendar, DatesReadAndWriteAsIsoDaysAndShowInFrench) {
  // 2024 is a leap year and 2023 is not, so the same day is valid here and refused below. Month
  // and day need two digits and the year four.
  EXPECT_EQ(calendar::parseIsoDate("2024-02-29"), (calendar::Date{2024, 2, 29}));
  for (const char* bad :
       {"2023-02-29", "2026-13-01", "2026-00-10", "2026-1-01", "26-01-01", "2026/01/01", ""})
    EXPECT_FALSE(calendar::parseIsoDate(bad)) << bad;
  EXPECT_EQ(calendar::isoText({2026, 3, 4}), "2026-03-04");
  // Only the first of the month takes "1er". A no-break space keeps the day with its month; the
  // one before the year is ordinary.
  EXPECT_EQ(frenchDate({2026, 5, 1}), "1er\u00a0mai 2026");
  EXPECT_EQ(frenchDate({2026, 12, 25}), "25\u00a0décembre 2026");
}

}  // namespace
}  // namespace sw::core
