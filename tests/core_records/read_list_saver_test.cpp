// Saving the read list on a data folder that refuses writes for a while: how often it tries and logs, that
// the story stays counted in memory, and that the save goes through once the folder takes it.
#include "core/read_list_saver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "core/persisted_records.h"
#include "core/saved_data.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "platform/engine/engine.h"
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

struct ReadListSaverTest : ::testing::Test {
  test::TempFolder dir;
  Engine engine;

  void SetUp() override {
    SharedObject::resetClassState();
    ReadListSaver::reset();
    storage::setPersistentDataPath(dir.path());
    for (int index : {0, 1})
      engine.registerScene(index, "page", [](Scene& s) { s.createNode("Tools")->addComponent<Tools>(); });
    engine.loadScene(0);
    run(0.1);
    ASSERT_EQ(restoreReadList(), ReadListRestore::Created);
  }
  void TearDown() override {
    storage::clearFaults();
    storage::useDefaultFolders();
    ReadListSaver::reset();
    SharedObject::resetClassState();
  }
  void run(double seconds) {
    for (int i = 0, n = int(seconds * 60 + 0.5); i < n; ++i) engine.frame(1.0 / 60);
  }
  std::string stored() {
    return SavedData::fromBytes(storage::readFile(dir / "playerInfo.dat").value()).histoiresLus;
  }
};

TEST_F(ReadListSaverTest, ALockHeldForGoodNeverPausesASaveAndTheSaveFollowsItsRelease) {
  // Another copy of the application holds the records' lock and never lets go.
  std::string problem;
  auto held = storage::FileLock::acquire(dir.path(), 0, &problem);
  ASSERT_TRUE(held) << problem;
  const uint64_t pauses = storage::FileLock::pausesSoFar();
  SharedObject::setHistoiresLus("4");
  EXPECT_FALSE(ReadListSaver::save());
  run(21.1);
  EXPECT_TRUE(ReadListSaver::owed());
  EXPECT_EQ(storage::FileLock::pausesSoFar(), pauses) << "a save waited for the lock on the main thread";
  held.reset();
  engine.loadScene(1);
  run(0.1);
  EXPECT_FALSE(ReadListSaver::owed());
  EXPECT_EQ(stored(), "4,");
}

TEST_F(ReadListSaverTest, AFullDiskGetsAFewRetriesThenOneTryPerSceneAndTheListStaysInMemory) {
  for (int err : {ENOSPC, EROFS}) {
    SCOPED_TRACE(err);
    storage::injectFault(storage::FaultKind::Write, "/playerInfo.dat", err);
    log::Capture capture;
    SharedObject::setHistoiresLus(err == ENOSPC ? "4" : "5");
    EXPECT_FALSE(ReadListSaver::save());
    EXPECT_TRUE(ReadListSaver::owed());
    auto lines = [&] { return occurrences(capture.text(), "cannot save the read list"); };
    EXPECT_EQ(lines(), 1);
    // Retries 1, 4 and 16 s later: four lines in the first minute, then quiet.
    run(1.05);
    EXPECT_EQ(lines(), 2);
    run(4);
    EXPECT_EQ(lines(), 3);
    run(16);
    EXPECT_EQ(lines(), 4);
    run(60);
    EXPECT_EQ(lines(), 4);
    EXPECT_EQ(occurrences(capture.text(), std::strerror(err)), 4);
    // Each scene start tries once more.
    engine.loadScene(1);
    run(0.1);
    EXPECT_EQ(lines(), 5);
    run(30);
    EXPECT_EQ(lines(), 5);
    EXPECT_EQ(stored(), err == ENOSPC ? "" : "4,");
    // Room again: the next scene saves the whole list.
    storage::clearFaults();
    engine.loadScene(0);
    run(0.1);
    EXPECT_FALSE(ReadListSaver::owed());
    EXPECT_EQ(stored(), SharedObject::histoiresLus());
    EXPECT_EQ(lines(), 5);
    EXPECT_EQ(occurrences(capture.text(), "save:"), 1);
  }
  EXPECT_EQ(stored(), "4,5,");
}

TEST_F(ReadListSaverTest, AFolderThatRecoversDuringTheRetriesSavesAtTheNextOne) {
  storage::injectFault(storage::FaultKind::Write, "/playerInfo.dat", ENOSPC);
  SharedObject::setHistoiresLus("8");
  EXPECT_FALSE(ReadListSaver::save());
  storage::clearFaults();
  run(0.9);
  EXPECT_TRUE(ReadListSaver::owed());
  run(0.2);
  EXPECT_FALSE(ReadListSaver::owed());
  EXPECT_EQ(stored(), "8,");
  // Nothing more is tried once it is saved.
  log::Capture capture;
  run(30);
  engine.loadScene(1);
  run(0.1);
  EXPECT_FALSE(capture.contains("save"));
}

TEST_F(ReadListSaverTest, ASecondStoryDuringRetriesRestartsThemOnce) {
  storage::injectFault(storage::FaultKind::Write, "/playerInfo.dat", ENOSPC);
  log::Capture capture;
  SharedObject::setHistoiresLus("1");
  EXPECT_FALSE(ReadListSaver::save());
  run(0.5);
  SharedObject::setHistoiresLus("2");
  EXPECT_FALSE(ReadListSaver::save());
  // Only the newer save's retries run: at 1, 5 and 21 s after it.
  run(25);
  EXPECT_EQ(occurrences(capture.text(), "cannot save the read list"), 5);
}

}  // namespace
}  // namespace sw::core
