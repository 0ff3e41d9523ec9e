// The file rules of the two persisted records: restoring or creating the read-stories list, recording that
// the tutorial was shown, and saving the list when a story is finished.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  // The file exists but cannot be read now (no permission, an I/O error): it is left in place, the shared
  // list goes on in memory, and saves merge with the file once it can be read again.
  Unreadable,
  // The file could not be moved aside or written; nothing was changed on disk.
  Failed,
};

// A record larger than this is damaged (a read list of every story fits many times over): it is kept aside
// like any other damaged record, without reading it.
inline constexpr uint64_t kMaxRecordBytes = 1 << 20;

// The already-read panel's load at each start of the home screen. Logs "Create file" when it creates the file
// and a warning naming the kept-aside file when it recovers; the panel logs nothing more.
ReadListRestore restoreReadList();

// The tutorial's load: true when "config.dat" exists (the tutorial is skipped). Otherwise writes a
// SavedConfigData with tuto true and returns false (the tutorial is shown, even if the write failed).
bool tutorialShownBefore();

// The reading and listening pages' save, right after they add the story to the shared list. Under the data
// folder's lock (another copy of the application may be saving too) it reads the record, adds to the shared
// list every story the record holds that the list lacks (so nothing another copy saved is lost), replaces
// "playerInfo.dat" atomically with a SavedData of the merged list and logs "save:" with it. Creates the file
// when it has vanished and keeps a damaged one aside. False, with one log line, when the record cannot be
// read or written now; the shared list is never changed by a failure. The dates owed (read_dates.h) are
// written under the same lock right after the list; false as well when they could not be. The lock is only
// tried: when another copy holds it the save fails at once (the pages' saver tries again later).
bool saveReadList();

// How long the home screen's restore and the parents' "forget" wait for another copy holding the records'
// lock (a save holds it for a few milliseconds); saves do not wait.
inline constexpr double kRecordsLockWaitSeconds = 0.05;

// Replaces both the shared list and the record with `list` (forgetting the stories read), under the same
// lock; no merge. `first`, when given, runs under the lock before the record is written, and the record is
// left as it is when it returns false. False, with one log line, when the record could not be written (the
// shared list is replaced all the same).
bool replaceReadList(const std::string& list, const std::function<bool()>& first = {});

// The entries of a read list in order, without empty elements and repeats.
std::vector<std::string> readListEntries(std::string_view list);

// Where a damaged file at path is kept: path + ".damaged", or with ".1", ".2"... added when that is taken.
std::string damagedCopyPath(const std::string& path);

}  // namespace sw::core
