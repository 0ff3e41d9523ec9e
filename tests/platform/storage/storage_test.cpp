/*
 * Exercises the storage layer on real files: joining paths, choosing the data and asset folders,
 * atomic writes, bounded reads, locks, sweeping of temporaries and asset sources. The tests that
 * touch the disk each work in their own TempFolder, which deletes its contents when the test ends.
 * The folder paths, the asset source and the injected faults are set through free functions and
 * outlast a single call, so the tests that change them put the defaults back before they finish.
 * Refusals are checked twice over where it matters: by the returned value and by the line that
 * log::Capture collected.
 */
#include "platform/storage/storage.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/engine/log.h"
#include "platform/storage/asset_source.h"
#include "platform/storage/temp_folder.h"

namespace sw::storage {
namespace {
namespace fs = std::filesystem;

// The stream is a temporary, so it is flushed and closed at the end of the statement and the next
// line of a test can read the file. Binary mode keeps the bytes as given. Parent folders are not
// created, so a test makes them first.
void writePlain(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(StoragePaths, JoinPutsOneSlashBetween) {
  struct Case {
    const char* folder;
    const char* relative;
    const char* joined;
  };
  const Case cases[] = {
      {"/a/b", "c.json", "/a/b/c.json"},
      {"/a/b/", "c.json", "/a/b/c.json"},
      {"/a/b//", "/c/d.mp3", "/a/b/c/d.mp3"},
      {"/", "x", "/x"},
      {"", "json/titles.json", "json/titles.json"},
      {"jar:file:///app.apk!/assets", "json/1.json", "jar:file:///app.apk!/assets/json/1.json"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(join(c.folder, c.relative), c.joined) << c.folder << " + " << c.relative;
}

TEST(StoragePaths, SafeJoinKeepsContentPathsInsideTheFolder) {
  struct Case {
    std::string relative;
    bool accepted;
  };
  // The check goes by whole path components, not by a search for two dots: "..hidden" and
  // "a..b.mp3" are ordinary names and pass. A ".." component is refused wherever it stands, even
  // in "sounds/..", which would still end inside the folder. The last case passes its length, 4,
  // because a string built from the literal alone would stop at the nul and become plain "a".
  const Case cases[] = {
      {"sounds/words/chat.mp3", true},
      {"a/./b.mp3", true},
      {"..hidden/b.mp3", true},
      {"a..b.mp3", true},
      {"..", false},
      {"../secret", false},
      {"sounds/../../etc/passwd", false},
      {"sounds/..", false},
      {"/etc/passwd", false},
      {std::string("a\0/b", 4), false},
  };
  log::Capture capture;
  for (const Case& c : cases) {
    auto joined = safeJoin("/assets", c.relative);
    EXPECT_EQ(joined.has_value(), c.accepted) << c.relative;
    if (joined) {
      // An accepted path is joined as written, not normalised: "a/./b.mp3" becomes
      // "/assets/a/./b.mp3".
      EXPECT_EQ(*joined, "/assets/" + c.relative);
    }
  }
  EXPECT_TRUE(capture.contains("refused path \"../secret\""));
}

TEST(StoragePaths, DefaultsFollowTheEnvironment) {
  test::TempFolder dir;
  setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  setenv("STORYWALL_ASSETS", "/opt/assets", 1);
  // The environment is read again by this call, so each change to the variables has to come before
  // it.
  useDefaultFolders();
  EXPECT_EQ(persistentDataPath(), dir / "storywall");
  EXPECT_EQ(streamingAssetsPath(), "/opt/assets");

  // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
  setenv("XDG_DATA_HOME", "relative", 1);
  // With XDG_DATA_HOME unusable the data folder is derived from HOME, so HOME points into the
  // temporary folder to keep the test away from the user's real data.
  setenv("HOME", dir.path().c_str(), 1);
  unsetenv("STORYWALL_ASSETS");
  useDefaultFolders();
  EXPECT_EQ(persistentDataPath(), dir / ".local/share/storywall");
  EXPECT_TRUE(fs::is_directory(dir / ".local/share/storywall"));
  // Not installed beside the test binary: the build tree's folder.
  EXPECT_EQ(streamingAssetsPath(), STORYWALL_BINARY_DIR "/streaming");

  // A folder set by hand takes precedence over the defaults, and safeAssetPath builds on whatever
  // folder is set at the time of the call.
  setStreamingAssetsPath("/given");
  EXPECT_EQ(streamingAssetsPath(), "/given");
  auto asset = safeAssetPath("json/titles.json");
  ASSERT_TRUE(asset);
  EXPECT_EQ(*asset, "/given/json/titles.json");
  // Drops "/given" again, since the setting would otherwise carry over into tests that run later
  // in the same process.
  useDefaultFolders();
}

TEST(StorageFiles, AtomicWriteReplacesTheWholeFileAndLeavesNothingBehind) {
  test::TempFolder dir;
  std::string path = dir / "record.dat";
  // The explicit length of 12 keeps the nul bytes at both ends: three bytes, a space, the six
  // letters of "record", a space and the final nul. A write or read that treated the data as a C
  // string would lose them.
  std::string binary("\x00\x01\xff record \x00", 12);
  ASSERT_TRUE(writeFileAtomic(path, std::string(1000, 'x')));
  ASSERT_TRUE(writeFileAtomic(path, binary));
  EXPECT_EQ(readFile(path), binary);  // no tail of the longer record
  // Counting the entries shows that no temporary file remains: a leftover would be a second entry
  // under another name.
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    ++entries;
    EXPECT_EQ(e.path().filename(), "record.dat");
  }
  EXPECT_EQ(entries, 1u);
}

TEST(StorageFiles, AtomicWriteCreatesMissingFoldersAndReportsFailure) {
  test::TempFolder dir;
  EXPECT_TRUE(writeFileAtomic(dir / "new/deeper/file.txt", "hi"));
  EXPECT_EQ(readFile(dir / "new/deeper/file.txt"), "hi");

  // A regular file stands where the target's parent folder should be, so the folder cannot be
  // created and the write has to fail. The file in the way must keep its content.
  writePlain(dir / "plain", "a file, not a folder");
  log::Capture capture;
  EXPECT_FALSE(writeFileAtomic(dir / "plain/file.txt", "hi"));
  EXPECT_TRUE(capture.contains("cannot write"));
  EXPECT_EQ(readFile(dir / "plain"), "a file, not a folder");
}

TEST(StorageFiles, ReadExistRemoveRenameAndCreationTime) {
  test::TempFolder dir;
  std::string a = dir / "a.txt";
  EXPECT_FALSE(exists(a));
  EXPECT_EQ(readFile(a), std::nullopt);
  EXPECT_EQ(creationTime(a), std::nullopt);
  EXPECT_EQ(readFile(dir.path()), std::nullopt);  // a folder is not a file

  writePlain(a, "text");
  EXPECT_TRUE(exists(a));
  auto created = creationTime(a);
  ASSERT_TRUE(created);
  // The modification time is read straight from the system, as a bound that does not depend on the
  // code under test.
  struct stat st {};
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  // Birth time where the file system keeps one, else the modification time: never later than the latter.
  EXPECT_LE(*created, int64_t(st.st_mtime));
  EXPECT_GT(*created, 0);

  EXPECT_TRUE(renameFile(a, dir / "b.txt"));
  EXPECT_FALSE(exists(a));
  EXPECT_EQ(readFile(dir / "b.txt"), "text");
  // The source has already been moved to b.txt, so a second rename finds nothing and reports
  // false.
  EXPECT_FALSE(renameFile(a, dir / "c.txt"));
  EXPECT_TRUE(removeFile(dir / "b.txt"));
  EXPECT_FALSE(removeFile(dir / "b.txt"));
}

TEST(StorageFiles, BoundedReadsSayWhyTheyGiveNothing) {
  test::TempFolder dir;
  writePlain(dir / "small", "12345");
  fs::create_directory(dir / "folder");
  {
    // The file must exist before resize_file can extend it. It then has a size of 4 GiB without
    // that much data being written, so the TooLarge case costs little. The shift is done on a
    // uint64_t because 1 << 32 does not fit an int.
    std::ofstream(dir / "sparse") << "x";
    fs::resize_file(dir / "sparse", uint64_t(1) << 32);
  }
  struct Case {
    std::string name;
    uint64_t limit;
    ReadProblem problem;
  };
  // The limit is inclusive: the five bytes of "small" pass with a limit of 5 and are refused with
  // 4. A file over the limit yields no bytes at all rather than a shortened content.
  for (const Case& c : {Case{"small", 5, ReadProblem::None}, Case{"small", 4, ReadProblem::TooLarge},
                        Case{"sparse", 1 << 20, ReadProblem::TooLarge},
                        Case{"missing", 9, ReadProblem::Missing}, Case{"folder", 9, ReadProblem::NotAFile}}) {
    SCOPED_TRACE(c.name);
    FileRead r = readFileUpTo(dir / c.name, c.limit);
    EXPECT_EQ(r.problem, c.problem);
    EXPECT_EQ(r.bytes.has_value(), c.problem == ReadProblem::None);
  }
  EXPECT_EQ(readFileUpTo(dir / "small", 5).bytes, "12345");
  // The seam: a path made unreadable or unwritable with a given error, and back.
  injectFault(FaultKind::Read, "/small", EACCES);
  // Read and write faults are separate, each with its own error number. The path is given as
  // "/small" although the calls use the full path under the temporary folder, so a fault matches
  // on part of a path.
  injectFault(FaultKind::Write, "/small", ENOSPC);
  FileRead denied = readFileUpTo(dir / "small", 5);
  EXPECT_EQ(denied.problem, ReadProblem::Unreadable);
  EXPECT_EQ(denied.detail, std::strerror(EACCES));
  EXPECT_FALSE(canRead(dir / "small"));
  std::string problem;
  EXPECT_FALSE(writeFileAtomic(dir / "small", "x", &problem));
  EXPECT_EQ(problem, std::strerror(ENOSPC));
  // Injected faults stay in force until they are cleared; without this the checks below would
  // still be refused.
  clearFaults();
  EXPECT_TRUE(canRead(dir / "small"));
  EXPECT_FALSE(canRead(dir / "folder"));
  EXPECT_TRUE(writeFileAtomic(dir / "small", "x"));
}

TEST(StorageFiles, AFileLockExcludesASecondHolderUntilReleased) {
  test::TempFolder dir;
  std::string problem;
  // The returned handle owns the lock, so it has to stay alive while the second attempt is made.
  // That attempt is refused even though it comes from the same process, and the message is the
  // same as for a foreign holder.
  auto first = FileLock::acquire(dir.path(), 0, &problem);
  ASSERT_TRUE(first);
  EXPECT_FALSE(FileLock::acquire(dir.path(), 0, &problem));
  EXPECT_EQ(problem, "held by another process");
  first.reset();
  // The lock taken here is released again at the end of the statement, as its handle is a
  // temporary.
  EXPECT_TRUE(FileLock::acquire(dir.path(), 0, &problem));
  EXPECT_FALSE(FileLock::acquire(dir / "missing", 0, &problem));
}

TEST(StorageFiles, StaleTemporariesOfDeadProcessesAreSweptAndNothingElse) {
  test::TempFolder dir;
  // A pid that cannot be running: past the kernel's pid range.
  const std::string dead = "99999999";
  // The parent process is certainly another one than this and is running during the test, which
  // makes its pid a good example of a live owner.
  const std::string alive = std::to_string(::getppid());
  const std::string own = std::to_string(::getpid());
  // A temporary is named after its target, then ".tmp-", a pid and a number, as in
  // "config.dat.tmp-99999999-12". Only the first two names have that form with a dead pid. The
  // others each miss one condition: a live pid, this process's own pid, no suffix, a pid that is
  // not a number, no trailing number, or nothing in front of ".tmp-".
  for (std::string name : {"playerInfo.dat.tmp-" + dead + "-0", "config.dat.tmp-" + dead + "-12",
                           "playerInfo.dat.tmp-" + alive + "-0", "playerInfo.dat.tmp-" + own + "-3",
                           std::string("playerInfo.dat"), std::string("notes.tmp-abc-1"),
                           std::string("x.tmp-" + dead), std::string(".tmp-" + dead + "-1")})
    std::ofstream(dir / name) << "x";
  // The name fits the pattern, but it is a folder, and the sweep removes files only.
  fs::create_directory(dir / ("folder.tmp-" + dead + "-1"));
  EXPECT_EQ(sweepStaleTemporaries(dir.path()), 2);
  for (std::string kept :
       {"playerInfo.dat.tmp-" + alive + "-0", "playerInfo.dat.tmp-" + own + "-3",
        std::string("playerInfo.dat"), std::string("notes.tmp-abc-1"), std::string("x.tmp-" + dead),
        std::string(".tmp-" + dead + "-1"), std::string("folder.tmp-" + dead + "-1")})
    EXPECT_TRUE(fs::exists(dir / kept)) << kept;
  EXPECT_FALSE(fs::exists(dir / ("playerInfo.dat.tmp-" + dead + "-0")));
  EXPECT_EQ(sweepStaleTemporaries(dir / "missing"), 0);
}

TEST(StorageFiles, DataFolderIsCreatedWhenFirstNeeded) {
  test::TempFolder dir;
  setPersistentDataPath(dir / "data/storywall");
  // Setting the path creates nothing; the folder appears when persistentDataPath() is first asked
  // for it. The order of these checks matters, since the next line has that side effect.
  EXPECT_FALSE(fs::exists(dir / "data/storywall"));
  EXPECT_EQ(persistentDataPath(), dir / "data/storywall");
  EXPECT_TRUE(fs::is_directory(dir / "data/storywall"));
  useDefaultFolders();
}

// An in-memory package, as a platform that ships assets inside its package would provide.
class PackageSource : public AssetSource {
 public:
  std::optional<std::string> read(std::string_view relative) override {
    if (relative == "json/titles.json") return std::string("[]");
    return std::nullopt;
  }
  bool exists(std::string_view relative) override { return relative == "json/titles.json"; }
};

TEST(AssetSources, FolderSourceReadsInsideItsRootOnly) {
  test::TempFolder dir;
  fs::create_directories(dir / "root/json");
  writePlain(dir / "root/json/titles.json", "{\"titres\":[]}");
  // The file really exists, so the empty results for "../outside.txt" below come from the refusal
  // and not from a missing file.
  writePlain(dir / "outside.txt", "secret");
  FolderAssetSource source(dir / "root");
  EXPECT_EQ(source.read("json/titles.json"), "{\"titres\":[]}");
  EXPECT_TRUE(source.exists("json/titles.json"));
  EXPECT_FALSE(source.exists("json/1.json"));
  EXPECT_EQ(source.read("../outside.txt"), std::nullopt);
  EXPECT_FALSE(source.exists("../outside.txt"));
}

// A pack installed as links (each file, or a folder, pointing elsewhere) is the pack's own layout and is read
// through them; a path composed from content still cannot climb out, not even by way of a link.
TEST(AssetSources, LinksOfThePackAreFollowedButPathsNeverClimbOut) {
  test::TempFolder dir;
  fs::create_directories(dir / "store/sounds");
  fs::create_directories(dir / "root");
  writePlain(dir / "store/sounds/home.mp3", "music");
  writePlain(dir / "store/titles.json", "{}");
  fs::create_directories(dir / "root/json");
  fs::create_symlink(dir / "store/titles.json", dir / "root/json/titles.json");
  fs::create_symlink(dir / "store/sounds", dir / "root/sounds");
  FolderAssetSource source(dir / "root");
  EXPECT_EQ(source.read("json/titles.json"), "{}");
  EXPECT_EQ(source.read("sounds/home.mp3"), "music");
  // The path is returned as it runs through the link and is not resolved to its place in "store".
  EXPECT_EQ(source.filePath("sounds/home.mp3"), dir / "root/sounds/home.mp3");
  // Because "sounds" is a link, the system would resolve its ".." to "store", where titles.json
  // does exist. The path must therefore be refused by its text, before it is opened.
  EXPECT_EQ(source.read("sounds/../titles.json"), std::nullopt);
}

TEST(AssetSources, DefaultFollowsTheStreamingFolderAndCanBeReplaced) {
  test::TempFolder dir;
  writePlain(dir / "a.json", "1");
  setStreamingAssetsPath(dir.path());
  // A null source selects the default one, which reads from the streaming folder set just above.
  setAssetSource(nullptr);
  EXPECT_EQ(readAsset("a.json"), "1");
  setAssetSource(std::make_unique<PackageSource>());
  // A replaced source answers alone: a.json still lies in the streaming folder, but the package
  // does not have it and the folder is not tried instead.
  EXPECT_EQ(readAsset("a.json"), std::nullopt);
  EXPECT_TRUE(assetExists("json/titles.json"));
  setAssetSource(nullptr);
  EXPECT_TRUE(assetExists("a.json"));
  useDefaultFolders();
}

}  // namespace
}  // namespace sw::storage
