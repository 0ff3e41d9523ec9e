#include "core/persisted_records.h"

#include <algorithm>

#include "core/read_dates.h"
#include "core/saved_config_data.h"
#include "core/shared_object.h"
#include "platform/engine/log.h"
#include "platform/nrbf/format.h"
#include "platform/storage/storage.h"

namespace sw::core {

std::string playerInfoPath() { return storage::persistentDataPath() + "/" + kPlayerInfoFile; }
std::string configPath() { return storage::persistentDataPath() + "/" + kConfigFile; }

std::string damagedCopyPath(const std::string& path) {
  std::string base = path + ".damaged";
  if (!storage::exists(base)) return base;
  for (int n = 1;; ++n) {
    std::string candidate = base + "." + std::to_string(n);
    if (!storage::exists(candidate)) return candidate;
  }
}

namespace {

bool writeReadList(const std::string& path, std::string* problem = nullptr) {
  return storage::writeFileAtomic(path, SavedData{SharedObject::histoiresLus()}.toBytes(), problem);
}

// Moves a record the application cannot use out of the way, under a name that keeps it; false when it cannot.
bool keepAside(const std::string& path, const std::string& problem) {
  std::string aside = damagedCopyPath(path);
  if (!storage::renameFile(path, aside)) {
    log::error("records: ", path, " ", problem, " and cannot be moved aside; leaving it as it is");
    return false;
  }
  log::warn("records: ", path, " ", problem, "; kept it as ", aside, " and started a fresh record");
  return true;
}

struct StoredList {
  enum Kind { Missing, Read, Damaged, Unreadable } kind = Missing;
  std::string list;
  // Why it is damaged or unreadable, worded to follow the path.
  std::string problem;
};

StoredList readStoredList(const std::string& path) {
  StoredList out;
  storage::FileRead file = storage::readFileUpTo(path, kMaxRecordBytes);
  switch (file.problem) {
    case storage::ReadProblem::Missing:
      return out;
    case storage::ReadProblem::NotAFile:
      out.kind = StoredList::Damaged;
      out.problem = "cannot be read (not a regular file)";
      return out;
    case storage::ReadProblem::TooLarge:
      out.kind = StoredList::Damaged;
      out.problem = "is damaged (" + file.detail + ", more than a read list can hold)";
      return out;
    case storage::ReadProblem::Unreadable:
      out.kind = StoredList::Unreadable;
      out.problem = "exists but cannot be read (" + file.detail + ")";
      return out;
    case storage::ReadProblem::None:
      break;
  }
  try {
    out.list = SavedData::fromBytes(*file.bytes).histoiresLus;
    out.kind = StoredList::Read;
  } catch (const nrbf::FormatError& e) {
    out.kind = StoredList::Damaged;
    out.problem = std::string("is damaged (") + e.what() + ")";
  }
  return out;
}

// The lock that every reader-then-writer of the records holds: the data folder itself, so that no lock
// file is left among the records.
std::optional<storage::FileLock> lockRecords(const char* what, double waitSeconds) {
  std::string problem;
  auto lock = storage::FileLock::acquire(storage::persistentDataPath(), waitSeconds, &problem);
  if (!lock)
    log::warn("records: cannot ", what, " now: the data folder ", storage::persistentDataPath(), " is ",
              problem == "held by another process" ? "busy with another copy of storywall" : problem,
              "; the read list stays in memory");
  return lock;
}
}  // namespace

std::vector<std::string> readListEntries(std::string_view list) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    std::string entry(list.substr(start, end - start));
    if (!entry.empty() && std::find(out.begin(), out.end(), entry) == out.end()) out.push_back(entry);
    start = end + 1;
  }
  return out;
}

ReadListRestore restoreReadList() {
  std::string path = playerInfoPath();
  auto lock = lockRecords("read the read list", kRecordsLockWaitSeconds);
  if (!lock) return ReadListRestore::Failed;
  StoredList stored = readStoredList(path);
  switch (stored.kind) {
    case StoredList::Missing:
      if (!writeReadList(path)) return ReadListRestore::Failed;
      log::info("Create file");
      return ReadListRestore::Created;
    case StoredList::Read:
      SharedObject::setHistoiresLus(stored.list);
      return ReadListRestore::Restored;
    case StoredList::Unreadable:
      // The child's marks are in there: it stays where it is, and the next save that can read it merges.
      log::warn("records: ", path, " ", stored.problem,
                "; leaving it in place and keeping the read list in memory until it can be read again");
      return ReadListRestore::Unreadable;
    case StoredList::Damaged:
      break;
  }
  // Nothing the child has read is lost for good: the file stays on disk under another name.
  if (!keepAside(path, stored.problem)) return ReadListRestore::Failed;
  return writeReadList(path) ? ReadListRestore::Recovered : ReadListRestore::Failed;
}

bool tutorialShownBefore() {
  std::string path = configPath();
  if (storage::exists(path)) return true;
  storage::writeFileAtomic(path, SavedConfigData{true}.toBytes());
  return false;
}

bool saveReadList() {
  std::string path = playerInfoPath();
  // Never waited for on the main thread: a copy that holds the lock for good would stall every save.
  auto lock = lockRecords("save the read list", 0);
  if (!lock) return false;
  StoredList stored = readStoredList(path);
  switch (stored.kind) {
    case StoredList::Missing:
      log::warn("records: ", path, " has vanished; creating it again");
      break;
    case StoredList::Read:
      // Stories another copy of the application saved meanwhile join ours, in the record's order.
      for (const std::string& entry : readListEntries(stored.list)) SharedObject::setHistoiresLus(entry);
      break;
    case StoredList::Unreadable:
      log::warn("records: not saving the read list: ", path, " ", stored.problem,
                "; it stays in memory and is saved once the record can be read");
      return false;
    case StoredList::Damaged:
      // A record we could not read is never replaced without a copy of it.
      if (!keepAside(path, stored.problem)) return false;
      break;
  }
  std::string problem;
  if (!writeReadList(path, &problem)) {
    log::warn("records: cannot save the read list to ", path, " (", problem, "); it stays in memory");
    return false;
  }
  log::info("save:", SharedObject::histoiresLus());
  // Beside the list, under the same lock, so that two copies never lose each other's dates.
  return saveOwedDatesLocked();
}

bool replaceReadList(const std::string& list, const std::function<bool()>& first) {
  SharedObject::replaceHistoiresLus(list);
  std::string path = playerInfoPath();
  auto lock = lockRecords("replace the read list", kRecordsLockWaitSeconds);
  if (!lock) return false;
  if (first && !first()) return false;
  std::string problem;
  if (!writeReadList(path, &problem)) {
    log::warn("records: cannot replace the read list in ", path, " (", problem, ")");
    return false;
  }
  log::info("save:", SharedObject::histoiresLus());
  return true;
}

}  // namespace sw::core
