#include "core/persisted_records.h"

#include "core/saved_config_data.h"
#include "core/shared_object.h"
#include "platform/engine/log.h"
#include "platform/nrbf/format.h"
#include "platform/storage/storage.h"

namespace sw::app {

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
}  // namespace

ReadListRestore restoreReadList() {
  std::string path = playerInfoPath();
  if (!storage::exists(path)) {
    if (!writeReadList(path)) return ReadListRestore::Failed;
    log::info("Create file");
    return ReadListRestore::Created;
  }
  std::optional<std::string> bytes = storage::readFile(path);
  if (!bytes) {
    log::error("records: cannot read ", path, "; leaving it as it is");
    return ReadListRestore::Failed;
  }
  try {
    SharedObject::setHistoiresLus(SavedData::fromBytes(*bytes).histoiresLus);
    return ReadListRestore::Restored;
  } catch (const nrbf::FormatError& e) {
    // Nothing the child has read is lost for good: the damaged file stays on disk under another name.
    std::string aside = damagedCopyPath(path);
    if (!storage::renameFile(path, aside)) {
      log::error("records: ", path, " is damaged (", e.what(), ") and cannot be moved aside; leaving it");
      return ReadListRestore::Failed;
    }
    log::warn("records: ", path, " is damaged (", e.what(), "); kept it as ", aside,
              " and started a fresh record");
    return writeReadList(path) ? ReadListRestore::Recovered : ReadListRestore::Failed;
  }
}

bool tutorialShownBefore() {
  std::string path = configPath();
  if (storage::exists(path)) return true;
  storage::writeFileAtomic(path, SavedConfigData{true}.toBytes());
  return false;
}

bool saveReadList() {
  std::string path = playerInfoPath();
  if (!storage::exists(path)) log::warn("records: ", path, " has vanished; creating it again");
  if (!writeReadList(path)) return false;
  log::info("save:", SharedObject::histoiresLus());
  return true;
}

}  // namespace sw::app
