/*
 * Builds the settings by laying two JSON files over empty defaults, the later one winning, and
 * keeps the result in one process-wide slot. current() fills that slot on first use and reload()
 * refills it, while load() leaves it alone.
 */
#include "core/settings.h"

#include <optional>

#include "platform/engine/log.h"
#include "platform/json/json.h"
#include "platform/storage/storage.h"

namespace sw::core {
namespace {
constexpr uint64_t kMaxSettingsBytes = 64 << 10;

struct AnalyticsSettings {
  std::string collector;
  void readFields(JsonRecordReader& r) { r.field("collector", collector); }
};

struct SettingsFile {
  std::string pdfUrl;
  std::string siteUrl;
  AnalyticsSettings analytics;
  void readFields(JsonRecordReader& r) {
    r.field("pdfUrl", pdfUrl);
    r.field("siteUrl", siteUrl);
    r.field("analytics", analytics);
  }
};

void applyFile(const std::string& path, Settings& s) {
  // Two addresses and the analytics choice: a larger file is damaged and is not read.
  auto text = storage::readFile(path, kMaxSettingsBytes);
  if (!text) return;
  // Starts from the values so far, so a key the file lacks keeps them; reading into this copy
  // leaves s untouched when damage shows up halfway.
  SettingsFile f{s.pdfUrl, s.siteUrl, {s.analyticsCollector}};
  if (!readJsonRecord(*text, f, path)) {
    log::warn("settings: ", path, " is damaged; its values are not used");
    return;
  }
  s.pdfUrl = f.pdfUrl;
  s.siteUrl = f.siteUrl;
  s.analyticsCollector = f.analytics.collector;
}

std::optional<Settings>& cached() {
  static std::optional<Settings> s;
  return s;
}

}  // namespace

Settings Settings::load() {
  Settings s;
  applyFile(storage::join(storage::streamingAssetsPath(), "settings.json"), s);
  applyFile(storage::join(storage::persistentDataPath(), "settings.json"), s);
  return s;
}

const Settings& Settings::current() {
  if (!cached()) cached() = load();
  return *cached();
}

// Assigns into the same object, so references from current() stay valid but show the new values.
void Settings::reload() { cached() = load(); }

}  // namespace sw::core
