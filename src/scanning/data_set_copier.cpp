/*
 * Brings a list of .jpg pictures from the streaming assets into a writable folder, one file per
 * frame, unless a stored preference still matches the set. onCreate must come first: it fixes the
 * folders and deletes the preference when the set has changed, and onStart copies only if the
 * preference is absent. The routine and onDestroy share next_, inRoutine_ and readFailed_, so a
 * copy cut short by the end of the scene goes on at the same file. Both end in finish, which
 * writes the preference only if every source could be read.
 */
#include "scanning/data_set_copier.h"

#include <ctime>
#include <filesystem>

#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene.h"
#include "platform/storage/preferences.h"
#include "platform/storage/storage.h"

namespace sw::scanning {

int dataSetCopier::running_ = 0;

// Formatting in UTC keeps the device's time zone out of the identity: 86400 gives "01/02/1970
// 00:00:00", month first.
std::string dataSetCopier::dateText(std::optional<int64_t> seconds) {
  if (!seconds) return "01/01/0001 00:00:00";
  std::time_t t = std::time_t(*seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%m/%d/%Y %H:%M:%S", &tm);
  return buf;
}

std::string dataSetCopier::sourcePath(const std::string& name) const {
  return DataSetFolderLocation + name + ".jpg";
}

// localPath is joined as it stands, so it has to bring its own trailing separator;
// destinationFolder_ gets one here.
std::string dataSetCopier::destinationPath(const std::string& name) const {
  if (isEditor) return localPath + name + ".jpg";
  return destinationFolder_ + "/" + name + ".jpg";
}

void dataSetCopier::onCreate() {
  DataSetFolderLocation = storage::streamingAssetsPath() + "/";
  // A copy finishes where it began, even if the data folder is changed meanwhile.
  destinationFolder_ = storage::persistentDataPath();
  isEditor = dataLocation == Local;
  // Without the preference there is nothing to compare, and onStart copies anyway.
  if (!prefs::hasKey(kPresentKey)) return;
  bool refresh = false;
  if (!runOnce) {
    log::info("Run once not selected. Refresh needed.");
    refresh = true;
  } else {
    std::optional<int64_t> newest;
    for (const std::string& name : dataSetName) {
      std::string path = sourcePath(name);
      if (!storage::exists(path)) {
        log::info("Source file ", path, " doesn't exist. Refresh needed.");
        refresh = true;
        break;
      }
      dataSetsUID += name;
      auto created = storage::creationTime(path);
      if (created && (!newest || *created > *newest)) newest = created;
    }
    if (!refresh) {
      // For files a and b created at 0 and 86400 seconds, an empty dataSetsUID ends as
      // "ab_01/02/1970 00:00:00"; renaming or reordering the files, or one newer than the rest,
      // changes it.
      dataSetsUID += "_" + dateText(newest);
      std::string stored = prefs::getString(kPresentKey);
      log::info("New dataset UID: ", dataSetsUID, ", old dataset UID: ", stored);
      if (stored == dataSetsUID) return;
      log::info("New dataset UID is different from old dataset UID. Refresh needed.");
    }
  }
  log::info("Removing dataSetsPresent key");
  prefs::deleteKey(kPresentKey);
}

void dataSetCopier::onStart() {
  log::info("Dataset copying scene launched");
  log::info("Dataset copying scene: found Android Run-time");
  if (prefs::hasKey(kPresentKey) || isRunning) return;
  log::info("Dataset not present, starting dataset copying routine");
  scene().startRoutine(copyDataSet(), &node());
}

// An unread source also returns true, so that the loop goes on to the other files; readFailed_
// then keeps finish from marking the set as present. Only a failed write stops the copy.
bool dataSetCopier::copyOne(size_t i, const std::optional<std::string>& bytes) {
  const std::string& name = dataSetName[i];
  std::string destination = destinationPath(name);
  if (!isEditor) log::info("Copying data set from ", SetDat, " to ", destination);
  if (!bytes) {
    // An unreadable source never replaces a good copy; the set is copied again at the next start.
    log::warn("dataSetCopier: cannot read ", SetDat, "; ", destination, " is left as it was");
    readFailed_ = true;
    return true;
  }
  // A bare file name such as "a.jpg" has an empty parent, and then there is no folder to make.
  std::filesystem::path parent = std::filesystem::path(destination).parent_path();
  if (!parent.empty()) storage::makeDirectories(parent.string());
  return storage::writeFileAtomic(destination, *bytes);
}

Routine dataSetCopier::copyDataSet() {
  // Counts this routine as running for as long as it exists, however it ends (its scene may be freed).
  struct Running {
    Running() { ++running_; }
    ~Running() { --running_; }
  } running;
  isRunning = true;
  inRoutine_ = true;
  // next_ moves on only after copyOne has returned, so during the wait it still names the file
  // that onDestroy would have to copy first.
  for (; next_ < dataSetName.size(); ++next_) {
    const std::string& name = dataSetName[next_];
    SetDat = (isEditor ? "File:///" : "") + sourcePath(name);
    datPosition = std::make_shared<FileRequest>();
    datPosition->address = SetDat;
    // The request completes on a later frame; one file at a time.
    co_await nextFrame();
    datPosition->bytes = storage::readFile(sourcePath(name));
    datPosition->isDone = true;
    if (!copyOne(next_, datPosition->bytes)) {
      log::error("dataSetCopier: the copy stopped at ", name, ".jpg; it runs again at the next start");
      // Cleared so that onDestroy doesn't take up a copy that stopped on a failed write.
      inRoutine_ = false;
      co_return;
    }
  }
  // During this last wait next_ equals the size of the list, so an onDestroy now copies nothing
  // more and just calls finish.
  co_await nextFrame();
  finish();
}

void dataSetCopier::finish() {
  inRoutine_ = false;
  if (readFailed_) {
    log::warn("dataSetCopier: some pictures could not be read; the set is copied again at the next start");
    return;
  }
  prefs::setString(kPresentKey, dataSetsUID);
  log::info(isEditor ? "DataSet succesfully copied to Local Folder"
                     : "DataSet succesfully copied to SD Card");
}

void dataSetCopier::onDestroy() {
  if (!inRoutine_) return;
  // Leaving the scene in the middle of a copy: the remaining files are copied now, so that the next scene
  // finds a complete set.
  for (; next_ < dataSetName.size(); ++next_) {
    const std::string& name = dataSetName[next_];
    SetDat = (isEditor ? "File:///" : "") + sourcePath(name);
    if (!copyOne(next_, storage::readFile(sourcePath(name)))) {
      inRoutine_ = false;
      return;
    }
  }
  finish();
}

void dataSetCopier::visitFields(FieldVisitor& v) {
  v.field("SetDat", SetDat);
  v.field("isRunning", isRunning);
  v.field("isEditor", isEditor);
  v.field("localPath", localPath);
  v.field("dataLocation", dataLocation);
  v.field("dataSetName", dataSetName);
  v.field("DataSetFolderLocation", DataSetFolderLocation);
  v.field("runOnce", runOnce);
  v.field("dataSetsUID", dataSetsUID);
}

}  // namespace sw::scanning
