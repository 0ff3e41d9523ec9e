/*
 * Checks the records kept for parents: the settings, the list of stories read and the day each
 * story was first finished. The list lives in SharedObject's class state and in the player file,
 * the days in a file of their own, and saveReadList brings both files up to date. A day that could
 * not be written stays owed in memory until a later save succeeds. The tests damage, swell or
 * refuse these files and then load them again, as the next run of the app would. Today's date is
 * fixed, so that a day taken at the finish can be told from one taken at the save.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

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

// Lines above debug level.
size_t lines(const std::string& text) {
  // Counts the lines that do not start with "debug:". A last line without a line end counts too:
  // end becomes the size of the text, and at then passes it, which stops the loop. Empty text
  // gives 0.
  size_t n = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    n += text.compare(at, 6, "debug:") != 0;
    at = end + 1;
  }
  return n;
}

// The list, the owed dates, the storage folder, the injected faults and the fixed day are all
// shared by the whole process. They are therefore set before each test and put back after it;
// anything left over would show up in the next test.
class ParentRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedObject::resetClassState();
    resetOwedDates();
    storage::setPersistentDataPath(dir_.path());
    calendar::setFixedToday(calendar::Date{2026, 3, 14});
  }
  void TearDown() override {
    storage::clearFaults();
    resetOwedDates();
    calendar::setFixedToday(std::nullopt);
    storage::useDefaultFolders();
    SharedObject::resetClassState();
  }
  // Reads the list from the player file and not from SharedObject, so it shows what a next run
  // would find. The file must exist: value() throws when there is nothing to read.
  std::string stored() const {
    return SavedData::fromBytes(storage::readFile(playerInfoPath()).value()).histoiresLus;
  }
  test::TempFolder dir_;
};

TEST_F(ParentRecords, SettingsDefaultWithoutAFileAndSurviveAWriteAndRead) {
  EXPECT_EQ(ParentSettings::load(), ParentSettings{});
  EXPECT_EQ(ParentSettings{}.sleepTimerMinutes, kSleepTimerOff);
  EXPECT_FALSE(storage::exists(parentSettingsPath())) << "loading alone writes nothing";
  // Each choice of minutes is saved together with a text size and a font, so all three fields have
  // to come back from the file.
  for (int minutes : kSleepTimerChoices) {
    ParentSettings s{minutes, TextSize::Large, ReadingFont::Dyslexic};
    ASSERT_TRUE(s.save());
    EXPECT_EQ(ParentSettings::load(), s) << minutes;
  }
}

TEST_F(ParentRecords, DamagedSettingsGiveTheDefaultsWithOneLine) {
  // One bad field costs the whole record. The rows go from text that does not parse, through a
  // missing or newer version, to values of the wrong type or outside the choices, such as 7
  // minutes.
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
    // The capture starts after the damaged file is written, so the one line counted comes from
    // load.
    log::Capture capture;
    EXPECT_EQ(ParentSettings::load(), ParentSettings{}) << text;
    EXPECT_EQ(lines(capture.text()), 1u) << text << "\n" << capture.text();
    EXPECT_TRUE(capture.contains(kParentSettingsFile)) << text;
  }
  // Larger than the record can be: never read, however valid (a sparse file of 100 GB, 1 MB of JSON).
  for (uint64_t size : {uint64_t(100) << 30, uint64_t(1) << 20}) {
    // The 1 MB file is padded with spaces before its closing brace: it stays valid JSON, and its
    // size alone refuses it. The 100 GB one is written short and then stretched by resize_file,
    // which avoids writing its bytes.
    std::string valid =
        "{\"version\": 1, \"sleepTimerMinutes\": 5" + std::string(size < (64u << 20) ? size : 0, ' ');
    ASSERT_TRUE(storage::writeFileAtomic(parentSettingsPath(), valid + "}"));
    if (size > (64u << 20)) std::filesystem::resize_file(parentSettingsPath(), size);
    log::Capture capture;
    EXPECT_EQ(ParentSettings::load(), ParentSettings{}) << size;
    EXPECT_EQ(lines(capture.text()), 1u) << capture.text();
    EXPECT_TRUE(capture.contains("more than the record can hold")) << capture.text();
  }
  // The next choice replaces the damaged file.
  ParentSettings chosen{10, TextSize::Normal, ReadingFont::Default};
  ASSERT_TRUE(chosen.save());
  EXPECT_EQ(ParentSettings::load(), chosen);
}

// A story finished now, as the reading and listening pages count it: its date, then the list's save.
bool finish(int id) {
  // The day is noted at the finish, before the save, so a save that succeeds only later still
  // writes the right day. setHistoiresLus adds to the list: after 4 and then 12 the stored text is
  // "4,12,".
  noteStoryFinished(id);
  SharedObject::setHistoiresLus(std::to_string(id));
  return saveReadList();
}

TEST_F(ParentRecords, AStoryKeepsTheDayItWasFirstFinished) {
  EXPECT_TRUE(loadReadDates().empty());
  ASSERT_TRUE(finish(4));
  calendar::setFixedToday(calendar::Date{2026, 3, 20});
  ASSERT_TRUE(finish(12));
  ASSERT_TRUE(finish(4));
  // Story 4 was finished again on the 20th and keeps the 14th.
  std::vector<ReadDate> expected = {{4, {2026, 3, 14}}, {12, {2026, 3, 20}}};
  EXPECT_EQ(loadReadDates(), expected);
  EXPECT_FALSE(datesOwed());
}

TEST_F(ParentRecords, ADamagedRecordIsKeptAsideButADamagedEntryOnlyPassedOver) {
  const std::string good = R"({"story": 2, "date": "2026-01-05"})";
  struct Case {
    std::string text;
    // The dates read: those of story 2 (the good entry) or none; and whether the file is kept aside.
    bool kept, aside;
  };
  // The version goes in as raw JSON, so a row can pass 2 or the quoted "1", a text where a number
  // is due.
  auto record = [&](const std::string& entries, const std::string& version = "1") {
    return "{\"version\": " + version + ", \"firstFinished\": [" + entries + "]}";
  };
  // The first five rows spoil the record as a whole, so nothing is read and the file is set aside.
  // In the others only single entries are bad: no date, a day that does not exist, a negative
  // story, a year out of bounds. The entry of story 2 survives. The last row has two bad entries
  // and still logs one line.
  const Case cases[] = {
      {"not json", false, true},
      {R"({"version": 1})", false, true},
      {R"({"firstFinished": [)" + good + "]}", false, true},
      {record(good, "2"), false, true},
      {record(good, "\"1\""), false, true},
      {record(R"({"story": 4}, )" + good), true, false},
      {record(R"({"story": 4, "date": "2026-02-30"}, )" + good), true, false},
      {record(R"({"story": -3, "date": "2026-02-03"}, )" + good), true, false},
      {record(R"({"story": 4, "date": "9999-12-31"}, )" + good), true, false},
      {record(R"({"story": 4, "date": "0001-01-01"}, )" + good), true, false},
      {record(R"(7, )" + good + R"(, {"story": 4, "date": "1999-12-31"})"), true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(storage::writeFileAtomic(readDatesPath(), c.text));
    log::Capture capture;
    std::vector<ReadDate> dates = loadReadDates();
    const std::vector<ReadDate> good2 = {{2, {2026, 1, 5}}};
    EXPECT_EQ(dates, c.kept ? good2 : std::vector<ReadDate>());
    EXPECT_EQ(lines(capture.text()), 1u) << capture.text();
    // n counts the files set aside so far, since a new one must not replace an older one: the
    // first is .damaged, the next .damaged.1. After a row that sets nothing aside, the next free
    // name must still be absent.
    std::string aside = readDatesPath() + ".damaged" + (n == 0 ? "" : "." + std::to_string(n));
    EXPECT_EQ(storage::readFile(aside), c.aside ? std::optional(c.text) : std::nullopt);
    if (c.aside) ++n;
  }
  // The file left by the last row still has its bad entries. Adding story 7 gives two dates, its
  // own and that of story 2.
  ASSERT_TRUE(finish(7));
  EXPECT_EQ(loadReadDates().size(), 2u);
}

TEST_F(ParentRecords, AStoryFinishedTwiceInTheRecordShowsItsFirstDay) {
  ASSERT_TRUE(storage::writeFileAtomic(readDatesPath(), R"({"version": 1, "firstFinished": [
      {"story": 4, "date": "2026-01-02"}, {"story": 9, "date": "2026-01-03"}, {"story": 4, "date": "2026-02-01"}]})"));
  // Story 4 is in the file twice but comes out once, with the day in January.
  std::vector<ReadDate> expected = {{4, {2026, 1, 2}}, {9, {2026, 1, 3}}};
  EXPECT_EQ(loadReadDates(), expected);
}

TEST_F(ParentRecords, AHugeDatesRecordIsKeptAsideUnreadAndTheListIsSavedAllTheSame) {
  // A sparse 100 GB file, and a million valid entries (about 40 MB).
  for (int huge = 0; huge < 2; ++huge) {
    SCOPED_TRACE(huge);
    // Starting from an empty folder means that the .damaged file checked at the end comes from
    // this round.
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
    if (huge == 0) {
      std::ofstream(readDatesPath()) << "{";
      std::filesystem::resize_file(readDatesPath(), uint64_t(100) << 30);
    } else {
      std::string text = R"({"version": 1, "firstFinished": [)";
      for (int i = 0; i < 1000000; ++i) text += R"({"story": 1, "date": "2026-01-01"},)";
      ASSERT_TRUE(
          storage::writeFileAtomic(readDatesPath(), text + R"({"story": 1, "date": "2026-01-01"}]})"));
    }
    SharedObject::resetClassState();
    log::Capture capture;
    // The dates file cannot be read, yet the finish succeeds: the list is saved and the new day
    // goes into a fresh record.
    ASSERT_TRUE(finish(4));
    EXPECT_EQ(stored(), "4,");
    EXPECT_TRUE(capture.contains("more than a dates record holds")) << capture.text();
    std::vector<ReadDate> expected = {{4, {2026, 3, 14}}};
    EXPECT_EQ(loadReadDates(), expected);
    EXPECT_TRUE(storage::exists(readDatesPath() + ".damaged"));
  }
}

TEST_F(ParentRecords, AFullDiskKeepsTheDateOwedUntilASaveGoesThrough) {
  // The dates' file refused, then the list's: either way the date is written once the disk takes it, with
  // the day the story was finished.
  for (const char* refused : {"/readDates.json", "/playerInfo.dat"}) {
    SCOPED_TRACE(refused);
    std::filesystem::remove(readDatesPath());
    resetOwedDates();
    // The fault stays until clearFaults, which is why the second save fails as well.
    storage::injectFault(storage::FaultKind::Write, refused, ENOSPC);
    EXPECT_FALSE(finish(4));
    EXPECT_TRUE(datesOwed());
    // The day moves on while the date is owed. The record must show the 14th, the day of the
    // finish, and not the 15th, when the save was tried again.
    calendar::setFixedToday(calendar::Date{2026, 3, 15});
    EXPECT_FALSE(saveReadList());
    storage::clearFaults();
    EXPECT_TRUE(saveReadList());
    EXPECT_FALSE(datesOwed());
    std::vector<ReadDate> expected = {{4, {2026, 3, 14}}};
    EXPECT_EQ(loadReadDates(), expected);
    // Puts the day back, so that the second round also finishes its story on the 14th.
    calendar::setFixedToday(calendar::Date{2026, 3, 14});
  }
}

TEST_F(ParentRecords, ForgettingEmptiesTheListItsFileAndTheDates) {
  // Created means that there was no player file yet; the restore further down finds one and gives
  // Restored.
  ASSERT_EQ(restoreReadList(), ReadListRestore::Created);
  for (int id : {4, 12}) ASSERT_TRUE(finish(id));
  ASSERT_EQ(stored(), "4,12,");
  ASSERT_EQ(loadReadDates().size(), 2u);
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

TEST_F(ParentRecords, ForgettingStoppedAtAnyFileNeverLeavesADateWithoutItsStory) {
  // The run stops (a crash, the battery) before one of the two files is replaced: the next run finds the
  // files as they are. Whatever the step, no date outlives its story in the list, and reading the story again
  // shows the new day.
  for (const char* stopsAt : {"/readDates.json", "/playerInfo.dat", ""}) {
    SCOPED_TRACE(stopsAt);
    SharedObject::resetClassState();
    std::filesystem::remove(readDatesPath());
    std::filesystem::remove(playerInfoPath());
    for (int id : {4, 12}) ASSERT_TRUE(finish(id));
    // The last round has an empty name and injects nothing: forgetting runs to its end.
    if (*stopsAt) storage::injectFault(storage::FaultKind::Write, stopsAt, EIO);
    // The result is left unchecked because it differs by round; what counts is the files that the
    // next run finds. The dates go before the list, so a stop between the two leaves stories
    // without a date, never a date without its story.
    forgetStoriesRead();
    storage::clearFaults();
    // The next run.
    SharedObject::resetClassState();
    ASSERT_EQ(restoreReadList(), ReadListRestore::Restored);
    std::vector<std::string> listed = readListEntries(SharedObject::histoiresLus());
    for (const ReadDate& d : loadReadDates())
      EXPECT_NE(std::find(listed.begin(), listed.end(), std::to_string(d.assetId)), listed.end())
          << d.assetId;
    // A later day tells a date kept from the first reading (March 14) from one noted after
    // forgetting (April 1).
    calendar::setFixedToday(calendar::Date{2026, 4, 1});
    ASSERT_TRUE(finish(4));
    auto stories = storiesReadNewestFirst(SharedObject::histoiresLus(), loadReadDates());
    auto four =
        std::find_if(stories.begin(), stories.end(), [](const ReadStory& s) { return s.assetId == 4; });
    ASSERT_NE(four, stories.end());
    // Not forgotten at all (the first file refused): the first day stays, as it should.
    calendar::Date day =
        std::string(stopsAt) == "/readDates.json" ? calendar::Date{2026, 3, 14} : calendar::Date{2026, 4, 1};
    EXPECT_EQ(four->date, std::optional(day));
    calendar::setFixedToday(calendar::Date{2026, 3, 14});
  }
}

TEST_F(ParentRecords, StoriesShowNewestFirstEachOnce) {
  // Story 9 has the newest date but is in none of the lists below, so it must never appear.
  std::vector<ReadDate> dates = {{4, {2026, 1, 2}}, {12, {2026, 1, 5}}, {9, {2026, 1, 6}}};
  struct Case {
    const char* list;
    std::vector<int> ids;
    int withDates;
  };
  // Dated stories come first, newest day first; those without a date follow, the last in the list
  // first. So "3,4,,12,4," gives 12 (January 5), 4 (January 2), then 3, and "5,3," gives 3, then
  // 5. The empty entry between two commas is skipped.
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
  // 2024 is a leap year; the same day in 2023, the first of the bad dates below, does not exist.
  EXPECT_EQ(calendar::parseIsoDate("2024-02-29"), (calendar::Date{2024, 2, 29}));
  for (const char* bad :
       {"2023-02-29", "2026-13-01", "2026-00-10", "2026-1-01", "26-01-01", "2026/01/01", ""})
    EXPECT_FALSE(calendar::parseIsoDate(bad)) << bad;
  EXPECT_EQ(calendar::isoText({2026, 3, 4}), "2026-03-04");
  // French writes the first of a month as "1er" and the other days as plain numbers. The no-break
  // space keeps the day and its month on one line.
  EXPECT_EQ(frenchDate({2026, 5, 1}), "1er\u00a0mai 2026");
  EXPECT_EQ(frenchDate({2026, 12, 25}), "25\u00a0décembre 2026");
}

}  // namespace
}  // namespace sw::core
