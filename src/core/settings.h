// The application's settings: the two web addresses (the characters document and the shop page) and the
// analytics configuration, read from "settings.json" beside the streaming assets and overridden key by key by
// a "settings.json" in the data folder.
#pragma once
#include <string>

namespace sw::core {

struct Settings {
  // The document of the characters (the tutorial's links and the help panel's download button).
  std::string pdfUrl;
  // The shop page (the tutorial's first link).
  std::string siteUrl;
  // Where analytics hits are posted; empty: they stay in the local log.
  std::string analyticsCollector;

  // Reads both files (a missing or damaged one is logged and leaves the values it would have set).
  static Settings load();
  // The values loaded at the first call.
  static const Settings& current();
  // Reads the files again (another data folder, tests).
  static void reload();
};

}  // namespace sw::core
