// Settings beside the streaming assets, overridden key by key from the data folder.
#include "core/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/engine/log.h"
#include "platform/storage/storage.h"

namespace sw::core {
namespace {

namespace fs = std::filesystem;

TEST(SettingsTest, DataFolderOverridesAndDamagedFilesAreIgnored) {
  // The process id in the folder name keeps two test processes running at once from sharing files.
  fs::path root = fs::temp_directory_path() / ("storywall-settings-" + std::to_string(::getpid()));
  fs::create_directories(root / "assets");
  fs::create_directories(root / "data");
  std::ofstream(root / "assets" / "settings.json")
      << R"({"pdfUrl":"https://a.org/doc.pdf","siteUrl":"https://a.org/shop","analytics":{"collector":""}})";
  // Only siteUrl is given here, so pdfUrl must still come from the assets file: the override goes
  // key by key.
  std::ofstream(root / "data" / "settings.json") << R"({"siteUrl":"https://b.org/shop"})";
  storage::setStreamingAssetsPath((root / "assets").string());
  storage::setPersistentDataPath((root / "data").string());
  Settings s = Settings::load();
  EXPECT_EQ(s.pdfUrl, "https://a.org/doc.pdf");
  EXPECT_EQ(s.siteUrl, "https://b.org/shop");
  EXPECT_EQ(s.analyticsCollector, "");

  log::Capture logs;
  // The stream is a temporary, closed at the end of this statement, so the bytes are on file
  // before load() reads them.
  std::ofstream(root / "data" / "settings.json") << "{broken";
  s = Settings::load();
  // Back to a.org, not the b.org of the earlier load.
  EXPECT_EQ(s.siteUrl, "https://a.org/shop");
  EXPECT_TRUE(logs.contains("damaged"));
  fs::remove_all(root);
}

}  // namespace
}  // namespace sw::core
