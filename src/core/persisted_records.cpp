#include "core/persisted_records.h"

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
bool writeReadList(const std::string& path) {
  return storage::writeFileAtomic(path, SavedData{SharedObject::histoiresLus()}.toBytes());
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

// Whether the stored record can be read back as a read list (a save may replace it then).
bool readable(const std::string& path, std::string& problem) {
  std::optional<std::string> bytes = storage::readFile(path);
  if (!bytes) {
    problem = "cannot be read";
    return false;
  }
  try {
    SavedData::fromBytes(*bytes);
    return true;
  } catch (const nrbf::FormatError& e) {
    problem = std::string("is damaged (") + e.what() + ")";
    return false;
  }
}
}  // namespace

ReadListRestore restoreReadList() {
  std::string path = playerInfoPath();
  if (!storage::exists(path)) {
    if (!writeReadList(path)) return ReadListRestore::Failed;
    log::info("Create file");
    return ReadListRestore::Created;
  }
  std::optional<std::string> bytes = storage::readFile(path);
  std::string problem = "cannot be read";
  if (bytes) {
    try {
      SharedObject::setHistoiresLus(SavedData::fromBytes(*bytes).histoiresLus);
      return ReadListRestore::Restored;
    } catch (const nrbf::FormatError& e) {
      problem = std::string("is damaged (") + e.what() + ")";
    }
  }
  // Nothing the child has read is lost for good: the file stays on disk under another name.
  if (!keepAside(path, problem)) return ReadListRestore::Failed;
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
  std::string problem;
  if (!storage::exists(path)) {
    log::warn("records: ", path, " has vanished; creating it again");
  } else if (!readable(path, problem) && !keepAside(path, problem)) {
    // A record we could not read is never replaced without a copy of it.
    return false;
  }
  if (!writeReadList(path)) return false;
  log::info("save:", SharedObject::histoiresLus());
  return true;
}

}  // namespace sw::core
