#include "core/persisted_records.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/read_dates.h"
#include "core/saved_config_data.h"
#include "core/saved_data.h"
#include "core/shared_object.h"
#include "platform/engine/log.h"
#include "platform/storage/storage.h"
#include "platform/storage/temp_folder.h"

namespace sw::core {
namespace {

int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class PersistedRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedObject::resetClassState();
    storage::setPersistentDataPath(dir_.path());
  }
  void TearDown() override {
    storage::clearFaults();
    storage::useDefaultFolders();
    SharedObject::resetClassState();
  }
  std::string playerInfo() const { return dir_ / "playerInfo.dat"; }
  std::string config() const { return dir_ / "config.dat"; }
  std::string stored() const {
    return SavedData::fromBytes(storage::readFile(playerInfo()).value()).histoiresLus;
  }

  test::TempFolder dir_;
};

TEST_F(PersistedRecords, FirstStartCreatesBothFilesAndTheSecondCreatesNothing) {
  EXPECT_EQ(playerInfoPath(), playerInfo());
  EXPECT_EQ(configPath(), config());
  {
    log::Capture capture;
    EXPECT_EQ(restoreReadList(), ReadListRestore::Created);
    EXPECT_TRUE(capture.contains("Create file"));
  }
  EXPECT_FALSE(tutorialShownBefore());
  EXPECT_EQ(storage::readFile(playerInfo()), SavedData{""}.toBytes());
  EXPECT_EQ(storage::readFile(config()), SavedConfigData{true}.toBytes());
  EXPECT_EQ(SharedObject::histoiresLus(), "");

  // A new run: the empty stored text already occurs in the empty list; the tutorial is skipped.
  SharedObject::resetClassState();
  log::Capture capture;
  EXPECT_EQ(restoreReadList(), ReadListRestore::Restored);
  EXPECT_TRUE(tutorialShownBefore());
  EXPECT_FALSE(capture.contains("Create file"));
  EXPECT_EQ(SharedObject::histoiresLus(), "");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);
}

TEST_F(PersistedRecords, StoredListMergesOncePerRun) {
  ASSERT_TRUE(storage::writeFileAtomic(playerInfo(), SavedData{"4,12,"}.toBytes()));
  EXPECT_EQ(restoreReadList(), ReadListRestore::Restored);
  EXPECT_EQ(SharedObject::histoiresLus(), "4,12,,");
  // Back to the home screen in the same run: the stored text is already contained.
  EXPECT_EQ(restoreReadList(), ReadListRestore::Restored);
  EXPECT_EQ(SharedObject::histoiresLus(), "4,12,,");
  // The restore never writes the file.
  EXPECT_EQ(stored(), "4,12,");
}

TEST_F(PersistedRecords, FinishingAStoryTwiceKeepsOneEntryAndWritesBothTimes) {
  ASSERT_EQ(restoreReadList(), ReadListRestore::Created);
  log::Capture capture;
  SharedObject::setHistoiresLus("4");
  EXPECT_TRUE(saveReadList());
  EXPECT_EQ(stored(), "4,");
  // An empty record shows the second save rewrites it.
  ASSERT_TRUE(storage::writeFileAtomic(playerInfo(), SavedData{""}.toBytes()));
  SharedObject::setHistoiresLus("4");
  EXPECT_TRUE(saveReadList());
  EXPECT_EQ(SharedObject::histoiresLus(), "4,");
  EXPECT_EQ(storage::readFile(playerInfo()), SavedData{"4,"}.toBytes());
  size_t first = capture.text().find("save:4,");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(capture.text().find("save:4,", first + 1), std::string::npos);
}

TEST_F(PersistedRecords, SaveRecreatesAVanishedFileAndReportsAFailedWrite) {
  SharedObject::setHistoiresLus("7");
  {
    log::Capture capture;
    EXPECT_TRUE(saveReadList());
    EXPECT_TRUE(capture.contains("vanished"));
  }
  EXPECT_EQ(stored(), "7,");

  // A data folder that cannot exist (its parent is a plain file): nothing is written and the caller hears so.
  ASSERT_TRUE(storage::writeFileAtomic(dir_ / "plain", "x"));
  storage::setPersistentDataPath(dir_ / "plain/data");
  log::Capture capture;
  EXPECT_FALSE(saveReadList());
  EXPECT_FALSE(capture.contains("save:"));
  EXPECT_EQ(SharedObject::histoiresLus(), "7,");
}

TEST_F(PersistedRecords, DamagedFileIsKeptAsideAndAFreshRecordStarted) {
  const std::string good = SavedData{"4,12,"}.toBytes();
  const std::string damaged[] = {
      "",
      good.substr(0, good.size() / 2),
      SavedConfigData{true}.toBytes(),
      "plain text 4,12,",
  };
  int n = 0;
  for (const std::string& bytes : damaged) {
    SharedObject::resetClassState();
    SharedObject::setHistoiresLus("9");
    ASSERT_TRUE(storage::writeFileAtomic(playerInfo(), bytes));
    log::Capture capture;
    EXPECT_EQ(restoreReadList(), ReadListRestore::Recovered) << n;
    std::string aside = n == 0 ? playerInfo() + ".damaged" : playerInfo() + ".damaged." + std::to_string(n);
    EXPECT_EQ(storage::readFile(aside), bytes) << n;
    EXPECT_TRUE(capture.contains("damaged")) << n;
    EXPECT_TRUE(capture.contains(aside)) << n;
    // The fresh record holds the list of this run, which the damaged file did not change.
    EXPECT_EQ(SharedObject::histoiresLus(), "9,") << n;
    EXPECT_EQ(stored(), "9,") << n;
    ++n;
  }
}

TEST_F(PersistedRecords, UnreadableFileIsKeptAsideBeforeAnythingReplacesIt) {
  // Things that exist where the record should be but cannot be read as a file: a folder, a named pipe (which
  // must not block the start either).
  for (const char* kind : {"folder", "pipe"}) {
    SCOPED_TRACE(kind);
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
    SharedObject::resetClassState();
    if (std::string(kind) == "folder") {
      std::filesystem::create_directory(playerInfo());
      std::ofstream(playerInfo() + "/inside") << "4,12,33,";
    } else {
      ASSERT_EQ(::mkfifo(playerInfo().c_str(), 0644), 0);
    }
    SharedObject::setHistoiresLus("3");
    log::Capture capture;
    EXPECT_EQ(restoreReadList(), ReadListRestore::Recovered);
    EXPECT_TRUE(capture.contains("cannot be read"));
    EXPECT_TRUE(std::filesystem::exists(playerInfo() + ".damaged"));
    EXPECT_EQ(stored(), "3,");
    EXPECT_EQ(SharedObject::histoiresLus(), "3,");
  }
}

TEST_F(PersistedRecords, SaveKeepsARecordThatBecameUnreadable) {
  ASSERT_EQ(restoreReadList(), ReadListRestore::Created);
  std::filesystem::remove(playerInfo());
  ASSERT_EQ(::mkfifo(playerInfo().c_str(), 0644), 0);
  SharedObject::setHistoiresLus("5");
  log::Capture capture;
  EXPECT_TRUE(saveReadList());
  EXPECT_TRUE(std::filesystem::is_fifo(playerInfo() + ".damaged"));
  EXPECT_EQ(stored(), "5,");
  // A damaged regular file is kept the same way, byte for byte.
  ASSERT_TRUE(storage::writeFileAtomic(playerInfo(), "4,12,33,"));
  SharedObject::setHistoiresLus("6");
  EXPECT_TRUE(saveReadList());
  EXPECT_EQ(storage::readFile(playerInfo() + ".damaged.1"), "4,12,33,");
  EXPECT_EQ(stored(), "5,6,");
}

TEST_F(PersistedRecords, ARecordThatCannotBeReadStaysInPlaceAndIsMergedOnceItCanBe) {
  const std::string marks = SavedData{"4,12,"}.toBytes();
  ASSERT_TRUE(storage::writeFileAtomic(playerInfo(), marks));
  // As a record without read permission, or on a disk giving I/O errors, would.
  for (int err : {EACCES, EIO}) {
    SCOPED_TRACE(err);
    SharedObject::resetClassState();
    storage::injectFault(storage::FaultKind::Read, "/playerInfo.dat", err);
    {
      log::Capture capture;
      EXPECT_EQ(restoreReadList(), ReadListRestore::Unreadable);
      EXPECT_EQ(occurrences(capture.text(), "records: "), 1);
      EXPECT_TRUE(capture.contains(std::strerror(err)));
    }
    EXPECT_EQ(SharedObject::histoiresLus(), "");
    SharedObject::setHistoiresLus("7");
    {
      log::Capture capture;
      EXPECT_FALSE(saveReadList());
      EXPECT_EQ(occurrences(capture.text(), "records: "), 1);
      EXPECT_FALSE(capture.contains("save:"));
    }
    // Left alone: no copy aside, the child's marks untouched, the story kept in memory.
    storage::clearFaults();
    EXPECT_FALSE(storage::exists(playerInfo() + ".damaged"));
    EXPECT_EQ(storage::readFile(playerInfo()), marks);
    EXPECT_EQ(SharedObject::histoiresLus(), "7,");
  }
  // Readable again: the next save merges both.
  EXPECT_TRUE(saveReadList());
  EXPECT_EQ(stored(), "7,4,12,");
  EXPECT_EQ(SharedObject::histoiresLus(), "7,4,12,");
}

TEST_F(PersistedRecords, SavesMergeWhatAnotherCopySavedMeanwhile) {
  struct Case {
    std::string inFile, inMemory, finished, merged;
  };
  for (const Case& c :
       {Case{"4,", "", "9", "9,4,"}, Case{"4,12,", "4,12,,", "9", "4,12,,9,"},
        Case{"12,3,,5,", "3,", "2", "3,2,12,5,"}, Case{"", "1,", "1", "1,"}, Case{"5,", "5,", "5", "5,"}}) {
    SCOPED_TRACE(c.inFile);
    SharedObject::resetClassState();
    SharedObject::replaceHistoiresLus(c.inMemory);
    ASSERT_TRUE(storage::writeFileAtomic(playerInfo(), SavedData{c.inFile}.toBytes()));
    SharedObject::setHistoiresLus(c.finished);
    EXPECT_TRUE(saveReadList());
    EXPECT_EQ(stored(), c.merged);
    EXPECT_EQ(SharedObject::histoiresLus(), c.merged);
  }
  // Forgetting replaces both, without a merge.
  EXPECT_TRUE(replaceReadList(""));
  EXPECT_EQ(stored(), "");
  EXPECT_EQ(SharedObject::histoiresLus(), "");
}

TEST_F(PersistedRecords, TwoCopiesFinishingStoriesAtOnceLoseNone) {
  // 20 pairs of processes on one data folder: both restore the record, then finish a story each, then save
  // at the same moment, many times over. Neither a story nor its date is lost.
  constexpr int kPairs = 20, kStories = 8;
  int lost = 0, datesLost = 0;
  for (int pair = 0; pair < kPairs; ++pair) {
    ASSERT_TRUE(storage::writeFileAtomic(playerInfo(), SavedData{"1000,"}.toBytes()));
    std::filesystem::remove(readDatesPath());
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t children[2];
    for (int copy = 0; copy < 2; ++copy) {
      children[copy] = ::fork();
      ASSERT_GE(children[copy], 0);
      if (children[copy] == 0) {
        ::close(go[1]);
        SharedObject::resetClassState();
        // A save that waited too long for the other copy (a loaded machine) is tried again, as the pages'
        // saver does; what counts is that nothing is lost in the end.
        auto persist = [](auto attempt) {
          // A save does not wait for the lock: it is tried again at once here, later in the application.
          for (int tries = 0; tries < 200000; ++tries)
            if (attempt()) return true;
          return false;
        };
        bool ok = persist([] { return restoreReadList() == ReadListRestore::Restored; });
        char c;
        ok = ::read(go[0], &c, 1) == 1 && ok;
        for (int k = 0; k < kStories; ++k) {
          SharedObject::setHistoiresLus(std::to_string(copy * 100 + k));
          noteStoryFinished(copy * 100 + k);
          ok = persist([] { return saveReadList(); }) && ok;
        }
        ::_exit(ok ? 0 : 1);
      }
    }
    ::close(go[0]);
    ASSERT_EQ(::write(go[1], "gg", 2), 2);
    ::close(go[1]);
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::string> entries = readListEntries(stored());
    lost += int(1 + 2 * kStories - entries.size());
    datesLost += int(2 * kStories - loadReadDates().size());
  }
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(datesLost, 0);
}

TEST_F(PersistedRecords, AHugeRecordIsKeptAsideUnread) {
  // A sparse 1 GB file: kept aside by its size alone, without a byte of it in memory.
  {
    std::ofstream(playerInfo()) << "x";
    std::filesystem::resize_file(playerInfo(), uint64_t(1) << 30);
  }
  SharedObject::setHistoiresLus("3");
  log::Capture capture;
  EXPECT_EQ(restoreReadList(), ReadListRestore::Recovered);
  EXPECT_TRUE(capture.contains("more than a read list can hold"));
  EXPECT_EQ(std::filesystem::file_size(playerInfo() + ".damaged"), uint64_t(1) << 30);
  EXPECT_EQ(stored(), "3,");
  // One byte over the bound is damaged as well, at a save.
  std::filesystem::remove(playerInfo() + ".damaged");
  ASSERT_TRUE(storage::writeFileAtomic(playerInfo(), std::string(kMaxRecordBytes + 1, '\0')));
  EXPECT_TRUE(saveReadList());
  EXPECT_EQ(std::filesystem::file_size(playerInfo() + ".damaged"), kMaxRecordBytes + 1);
  EXPECT_EQ(stored(), "3,");
}

TEST_F(PersistedRecords, TutorialRecordOnlyCountsByExistence) {
  ASSERT_TRUE(storage::writeFileAtomic(config(), "not even a record"));
  EXPECT_TRUE(tutorialShownBefore());
  EXPECT_EQ(storage::readFile(config()), "not even a record");

  // When the record cannot be written the tutorial still shows, and shows again next time.
  ASSERT_TRUE(storage::writeFileAtomic(dir_ / "plain", "x"));
  storage::setPersistentDataPath(dir_ / "plain/data");
  log::Capture capture;
  EXPECT_FALSE(tutorialShownBefore());
  EXPECT_FALSE(tutorialShownBefore());
  EXPECT_TRUE(capture.contains("cannot write"));
}

}  // namespace
}  // namespace sw::core
