// The target copier: the identity rule, when it copies again, and that a copy never leaves a bad file.
#include "scanning/data_set_copier.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/storage/preferences.h"
#include "platform/storage/storage.h"
#include "platform/storage/temp_folder.h"

namespace sw::scanning {
namespace {

// Runs the copier as an application start would: small text files stand in as the .jpg sources in
// a temporary streaming folder, a scene whose node carries the copier is loaded, and frames run
// until the copy is done. The tests then compare the data folder and the dataSetsPresent
// preference with what they expect. Folders and preferences last through one test, so the number
// of earlier starts matters: the first stores an empty identity, the second copies again and
// stores a real one, and the third copies nothing.
struct CopierTest : ::testing::Test {
  test::TempFolder tmp;
  std::string assets = tmp / "streaming";
  std::string data = tmp / "data";
  std::vector<std::string> names{"0", "1", "2"};
  bool runOnce = true;
  Engine engine;

  void SetUp() override {
    storage::makeDirectories(assets);
    storage::makeDirectories(data);
    storage::setStreamingAssetsPath(assets);
    storage::setPersistentDataPath(data);
    prefs::reload();
    for (const auto& n : names) put(assets + "/" + n + ".jpg", "picture " + n);
    // The lambda reads names and runOnce through this at each load, so a test can change them
    // between starts.
    engine.registerScene(0, "copier", [this](Scene& s) {
      s.createNode("dataSetCopier")->addComponent<dataSetCopier>(names, runOnce);
    });
    engine.registerScene(1, "other", [](Scene&) {});
  }
  void TearDown() override {
    storage::useDefaultFolders();
    prefs::reload();
  }

  // A failed ASSERT returns from put only; the calling test is marked failed but goes on.
  static void put(const std::string& path, const std::string& text) {
    ASSERT_TRUE(storage::writeFileAtomic(path, text));
  }
  static std::string read(const std::string& path) { return storage::readFile(path).value_or("<missing>"); }
  dataSetCopier* copier() {
    return engine.activeScene()->find("dataSetCopier")->getComponent<dataSetCopier>();
  }
  // One start of the application: the copier's scene, run until its copy is done.
  void start(int frames = 20) {
    engine.loadScene(0);
    for (int i = 0; i < frames; ++i) engine.frame(1.0 / 60);
  }
  // Tells a missing key from one holding an empty string, which is what a first start stores.
  std::string stored() {
    return prefs::hasKey("dataSetsPresent") ? prefs::getString("dataSetsPresent") : "<none>";
  }
};

TEST(CopierDate, FixedCultureFreeForm) {
  struct Case {
    std::optional<int64_t> seconds;
    const char* text;
  };
  // Seconds count from 1970 in UTC, month before day: 1700000000 is 19675 days and 80000 seconds,
  // hence 22:13:20 on 11/14/2023.
  for (const Case& c : {Case{std::nullopt, "01/01/0001 00:00:00"}, Case{0, "01/01/1970 00:00:00"},
                        Case{1700000000, "11/14/2023 22:13:20"}})
    EXPECT_EQ(dataSetCopier::dateText(c.seconds), c.text);
}

TEST_F(CopierTest, FirstStartCopiesEverythingAndStoresTheEmptyIdentity) {
  start();
  for (const auto& n : names) EXPECT_EQ(read(data + "/" + n + ".jpg"), "picture " + n);
  // No identity is computed when the key is absent at creation.
  EXPECT_EQ(stored(), "");
  EXPECT_FALSE(dataSetCopier::copying());
}

TEST_F(CopierTest, SecondStartCopiesOnceMoreThenTheIdentityHolds) {
  start();
  // The edited copy is the probe: it turns back into the source's text only if the next start
  // copies.
  put(data + "/1.jpg", "changed by hand");
  start();
  // The names run together, then an underscore and a date; the test does not fix the date, so only
  // the first four characters are compared.
  EXPECT_EQ(stored().substr(0, 4), "012_");
  EXPECT_EQ(read(data + "/1.jpg"), "picture 1");
  EXPECT_EQ(copier()->dataSetsUID.substr(0, 4), "012_");

  // Third start: same identity, nothing is copied.
  put(data + "/1.jpg", "changed by hand");
  start();
  EXPECT_EQ(read(data + "/1.jpg"), "changed by hand");
  EXPECT_EQ(stored(), copier()->dataSetsUID);
}

TEST_F(CopierTest, RefreshCases) {
  struct Case {
    const char* name;
    std::function<void(CopierTest&)> before;
    const char* logLine;
  };
  std::vector<Case> cases{
      {"another identity",
       [](CopierTest&) { prefs::setString("dataSetsPresent", "012_01/01/2000 00:00:00"); },
       "New dataset UID is different from old dataset UID. Refresh needed."},
      {"run once off", [](CopierTest& t) { t.runOnce = false; }, "Run once not selected. Refresh needed."},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    runOnce = true;
    // Two starts settle the identity, so a third would copy nothing unless the case's change
    // forces it.
    start();
    start();
    c.before(*this);
    put(data + "/2.jpg", "changed by hand");
    log::Capture lines;
    start();
    EXPECT_TRUE(lines.contains(c.logLine));
    EXPECT_TRUE(lines.contains("Removing dataSetsPresent key"));
    EXPECT_EQ(read(data + "/2.jpg"), "picture 2");
    EXPECT_NE(stored(), "<none>");
  }
}

TEST_F(CopierTest, AnUnreadableSourceNeverReplacesAGoodCopy) {
  start();
  start();
  storage::removeFile(assets + "/1.jpg");
  log::Capture lines;
  start();
  EXPECT_TRUE(lines.contains("Source file " + assets + "/1.jpg doesn't exist. Refresh needed."));
  // Earlier starts wrote these texts, so the checks show that the copies survived, not that they
  // were made again.
  EXPECT_EQ(read(data + "/1.jpg"), "picture 1");
  EXPECT_EQ(read(data + "/2.jpg"), "picture 2");
  // Not marked complete: the next start tries again.
  EXPECT_EQ(stored(), "<none>");
}

TEST_F(CopierTest, AFailedWriteEndsTheCopyWithoutTheKey) {
  // A plain file at this path keeps the folder blocker/sub from being created, so the write fails.
  put(tmp / "blocker", "a file where the folder should be");
  engine.registerScene(2, "local", [this](Scene& s) {
    s.createNode("dataSetCopier")
        ->addComponent<dataSetCopier>(names, true, dataSetCopier::Local, tmp / "blocker/sub/");
  });
  engine.loadScene(2);
  for (int i = 0; i < 20; ++i) engine.frame(1.0 / 60);
  EXPECT_FALSE(prefs::hasKey("dataSetsPresent"));
  EXPECT_FALSE(dataSetCopier::copying());
}

TEST_F(CopierTest, NamesRunTogetherInTheIdentity) {
  for (auto set : {std::vector<std::string>{"1", "12"}, std::vector<std::string>{"11", "2"}}) {
    names = set;
    for (const auto& n : names) put(assets + "/" + n + ".jpg", "picture " + n);
    // Any value will do: the identity is computed only when the key exists at creation.
    prefs::setString("dataSetsPresent", "x");
    start(1);
    EXPECT_EQ(copier()->dataSetsUID.substr(0, 4), "112_");
  }
}

TEST_F(CopierTest, AnEmptyListHasTheSmallestDate) {
  names.clear();
  prefs::setString("dataSetsPresent", "x");
  start();
  EXPECT_EQ(copier()->dataSetsUID, "_01/01/0001 00:00:00");
  EXPECT_EQ(stored(), "_01/01/0001 00:00:00");
}

TEST_F(CopierTest, LeavingTheSceneMidCopyFinishesTheCopy) {
  engine.loadScene(0);
  engine.frame(1.0 / 60);
  engine.frame(1.0 / 60);
  // Two frames leave the three files unfinished, so the scene change really falls in the middle of
  // a copy.
  EXPECT_TRUE(dataSetCopier::copying());
  engine.loadScene(1);
  engine.frame(1.0 / 60);
  EXPECT_FALSE(dataSetCopier::copying());
  for (const auto& n : names) EXPECT_EQ(read(data + "/" + n + ".jpg"), "picture " + n);
  EXPECT_EQ(stored(), "");
}

TEST_F(CopierTest, ACopyCutShortByTheEngineEndingIsNotLeftRunning) {
  {
    Engine other;
    other.registerScene(0, "copier", [this](Scene& s) {
      s.createNode("dataSetCopier")->addComponent<dataSetCopier>(names, runOnce);
    });
    other.loadScene(0);
    other.frame(1.0 / 60);
    EXPECT_TRUE(dataSetCopier::copying());
  }
  // copying() is asked of the class and outlives the engine, so destroying the engine must clear
  // it.
  EXPECT_FALSE(dataSetCopier::copying());
}

}  // namespace
}  // namespace sw::scanning
