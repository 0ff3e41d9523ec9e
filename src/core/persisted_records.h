// The file rules of the two persisted records: restoring or creating the read-stories list, recording that
// the tutorial was shown, and saving the list when a story is finished.
#pragma once
#include <optional>
#include <string>

#include "core/saved_data.h"

namespace sw::core {

inline constexpr const char* kPlayerInfoFile = "playerInfo.dat";
inline constexpr const char* kConfigFile = "config.dat";

// Both files sit directly in the persistent data folder.
std::string playerInfoPath();
std::string configPath();

enum class ReadListRestore {
  // There was no file: it was created holding the current shared list.
  Created,
  // The stored list went through the shared list's add rule.
  Restored,
  // The file was not a readable SavedData: it was kept aside and a fresh record holding the current shared
  // list was written.
  Recovered,
  // The file could not be read, moved aside or written; nothing was changed on disk.
  Failed,
};

// The already-read panel's load at each start of the home screen. Logs "Create file" when it creates the file
// and a warning naming the kept-aside file when it recovers; the panel logs nothing more.
ReadListRestore restoreReadList();

// The tutorial's load: true when "config.dat" exists (the tutorial is skipped). Otherwise writes a
// SavedConfigData with tuto true and returns false (the tutorial is shown, even if the write failed).
bool tutorialShownBefore();

// The reading and listening pages' save, right after they add the story to the shared list: replaces
// "playerInfo.dat" atomically with a SavedData holding the whole shared list, and logs "save:" with the list.
// Creates the file when it has vanished. False when nothing could be written (the page may try again).
bool saveReadList();

// Where a damaged file at path is kept: path + ".damaged", or with ".1", ".2"... added when that is taken.
std::string damagedCopyPath(const std::string& path);

}  // namespace sw::core
