/*
 * Keeps the parents' settings as a small JSON file in the persistent data folder. save writes what
 * toJson produces; load reads it back through fromJson and falls back to the defaults when the
 * file is absent, unreadable or invalid. A process-wide record of the last damage reported keeps
 * repeated loads from logging it again, and a successful save clears it.
 */
#include "core/parent_settings.h"

#include <algorithm>

#include "platform/engine/log.h"
#include "platform/json/json.h"
#include "platform/storage/storage.h"

namespace sw::core {
namespace {
// The damaged file already reported in this process: every page reads the settings, the log says it once.
std::string reportedDamage;
}  // namespace

std::string parentSettingsPath() { return storage::persistentDataPath() + "/" + kParentSettingsFile; }

std::string ParentSettings::toJson() const {
  Json doc = Json::object();
  // fromJson refuses a file without this exact version, so the two must change together.
  doc["version"] = 1;
  doc["sleepTimerMinutes"] = sleepTimerMinutes;
  doc["textSize"] = textSize == TextSize::Large ? "large" : "normal";
  doc["font"] = font == ReadingFont::Dyslexic ? "dyslexic" : "default";
  return doc.dump(1) + "\n";
}

bool ParentSettings::fromJson(const std::string& text, ParentSettings& out, std::string& problem) {
  // With exceptions off, malformed text comes back as a discarded value, tested on the next line.
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    problem = "is not a JSON object";
    return false;
  }
  // Filled apart and copied to `out` at the very end, so a refused file leaves the caller's
  // settings untouched.
  ParentSettings s;
  auto text_of = [&](const char* key, std::string& value) {
    // An absent key is no fault: `value` keeps the default set by the caller. A key of another
    // type is.
    if (!doc.contains(key)) return true;
    if (!doc[key].is_string()) return false;
    value = doc[key].get<std::string>();
    return true;
  };
  if (!doc.contains("version") || !doc["version"].is_number_integer() || doc["version"].get<int64_t>() != 1) {
    problem = "has no version 1";
    return false;
  }
  if (doc.contains("sleepTimerMinutes")) {
    const Json& m = doc["sleepTimerMinutes"];
    // A value that is not an integer also becomes 0 here, so the type is tested again below. The
    // cast to int waits until the value is known to be one of the choices.
    int64_t v = m.is_number_integer() ? m.get<int64_t>() : 0;
    if (!m.is_number_integer() ||
        std::find(kSleepTimerChoices.begin(), kSleepTimerChoices.end(), v) == kSleepTimerChoices.end()) {
      problem = "has a sleep timer that is not one of the choices";
      return false;
    }
    s.sleepTimerMinutes = int(v);
  }
  std::string size = "normal";
  std::string font = "default";
  if (!text_of("textSize", size) || (size != "normal" && size != "large")) {
    problem = "has an unknown text size";
    return false;
  }
  if (!text_of("font", font) || (font != "default" && font != "dyslexic")) {
    problem = "has an unknown font";
    return false;
  }
  s.textSize = size == "large" ? TextSize::Large : TextSize::Normal;
  s.font = font == "dyslexic" ? ReadingFont::Dyslexic : ReadingFont::Default;
  out = s;
  return true;
}

ParentSettings ParentSettings::load() {
  std::string path = parentSettingsPath();
  ParentSettings s;
  if (!storage::exists(path)) return s;
  storage::FileRead file = storage::readFileUpTo(path, kMaxParentSettingsBytes);
  std::optional<std::string>& text = file.bytes;
  // Holds the reason for a failed read; when there is text, fromJson replaces it with the fault it
  // finds.
  std::string problem = file.problem == storage::ReadProblem::TooLarge
                            ? "is damaged (" + file.detail + ", more than the record can hold)"
                            : "cannot be read";
  if (text && fromJson(*text, s, problem)) return s;
  // The file's contents are part of the report, so a file damaged in a different way is logged
  // anew even if the problem reads the same.
  std::string report = path + " " + problem + "\n" + (text ? *text : std::string());
  if (report != reportedDamage) log::warn("parents' settings: ", path, " ", problem, "; using the defaults");
  reportedDamage = report;
  return ParentSettings{};
}

bool ParentSettings::save() const {
  std::string path = parentSettingsPath();
  if (storage::writeFileAtomic(path, toJson())) {
    // Forgets the old damage, so the same damage coming back after this save is logged again.
    reportedDamage.clear();
    return true;
  }
  log::error("parents' settings: cannot write ", path);
  return false;
}

}  // namespace sw::core
