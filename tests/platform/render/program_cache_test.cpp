// Shader programs kept between runs: linked once, then taken from the cache folder; a damaged file or one
// made by another driver or from other shaders is passed over (damage with a log line) and made again.
#include "platform/render/program_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/render/renderer.h"
#include "platform/render/window.h"
#include "platform/storage/storage.h"

namespace sw::render {
namespace {

namespace fs = std::filesystem;

struct ProgramCacheTest : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("storywall-programs-" + std::to_string(::getpid()));
  std::unique_ptr<Window> window =
      std::make_unique<Window>(WindowOptions{.width = 64, .height = 64, .offscreen = true});
  std::vector<std::string> warnings;
  int listener = log::addListener([this](log::Level level, std::string_view line) {
    if (level >= log::Level::Warn) warnings.emplace_back(line);
  });

  void SetUp() override {
    ASSERT_TRUE(window->ok()) << window->error();
    ProgramCache::setFolder(dir.string());
  }
  void TearDown() override {
    log::removeListener(listener);
    ProgramCache::setFolder("");
    fs::remove_all(dir);
  }
  // A renderer made now: how many of its programs came from the cache (-1 when it did not start).
  int fromCache() {
    Renderer r(*window);
    return r.ok() ? r.programsFromCache() : -1;
  }
  static void rewrite(const std::string& file, auto edit) {
    auto bytes = storage::readFile(file);
    ASSERT_TRUE(bytes);
    edit(*bytes);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << *bytes;
  }
};

TEST_F(ProgramCacheTest, LinkedOnceThenTakenFromTheCache) {
  EXPECT_EQ(fromCache(), 0);
  ASSERT_TRUE(fs::exists(ProgramCache::fileOf("ui")));
  EXPECT_EQ(fromCache(), 3);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(ProgramCacheTest, DamagedOrForeignFilesAreMadeAgain) {
  struct Case {
    const char* name;
    void (*edit)(std::string&);
    bool logged;
  } cases[] = {
      {"cut short", [](std::string& b) { b.resize(10); }, true},
      {"binary changed", [](std::string& b) { b[b.size() / 2] ^= 0x5a; }, true},
      {"length past the end", [](std::string& b) { b[28] = char(0x7f); }, true},
      {"not a kept program", [](std::string& b) { b.assign(200, 'x'); }, true},
      // The key: another driver, or other shader sources.
      {"made elsewhere", [](std::string& b) { b[8] ^= 1; }, false},
  };
  EXPECT_EQ(fromCache(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    warnings.clear();
    rewrite(ProgramCache::fileOf("fisheye"), c.edit);
    EXPECT_EQ(fromCache(), 2);
    EXPECT_EQ(warnings.size(), c.logged ? 1u : 0u);
    // Made again and kept: the next start takes all three.
    EXPECT_EQ(fromCache(), 3);
  }
}

TEST_F(ProgramCacheTest, AStartThatDiedWhileLoadingMakesTheNextOneDeleteTheCache) {
  EXPECT_EQ(fromCache(), 0);
  // The next start marks the cache before any kept binary reaches the driver, and keeps the mark until its
  // first frame.
  ProgramCache::setFolder(dir.string());
  EXPECT_EQ(fromCache(), 3);
  EXPECT_TRUE(fs::exists(ProgramCache::inUseFile()));
  ProgramCache::startCompleted();
  EXPECT_FALSE(fs::exists(ProgramCache::inUseFile()));
  // A start that died before its first frame left the mark: the next one takes nothing from the cache,
  // deletes it with one warning, and keeps what it compiles for the start after it.
  ProgramCache::setFolder(dir.string());
  EXPECT_EQ(fromCache(), 3);
  ProgramCache::setFolder(dir.string());
  std::ofstream(fs::path(dir) / "program-old.bin") << "a file of an older build";
  warnings.clear();
  EXPECT_EQ(fromCache(), 0);
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_FALSE(fs::exists(fs::path(dir) / "program-old.bin"));
  EXPECT_FALSE(fs::exists(ProgramCache::inUseFile()));
  EXPECT_EQ(fromCache(), 0);
  ProgramCache::setFolder(dir.string());
  EXPECT_EQ(fromCache(), 3);
}

TEST_F(ProgramCacheTest, AHugeOrSparseFileIsNeverReadAndIsDeleted) {
  EXPECT_EQ(fromCache(), 0);
  for (uint64_t size : {uint64_t(100) << 30, uint64_t(65) << 20}) {
    SCOPED_TRACE(size);
    fs::resize_file(ProgramCache::fileOf("ui"), size);
    warnings.clear();
    ProgramCache::setFolder(dir.string());
    EXPECT_EQ(fromCache(), 2);
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_LT(fs::file_size(ProgramCache::fileOf("ui")), uint64_t(1) << 20);
    ProgramCache::startCompleted();
  }
}

TEST_F(ProgramCacheTest, WithoutAFolderNothingIsKept) {
  ProgramCache::setFolder("");
  EXPECT_EQ(fromCache(), 0);
  EXPECT_EQ(fromCache(), 0);
  EXPECT_FALSE(fs::exists(dir));
}

}  // namespace
}  // namespace sw::render
