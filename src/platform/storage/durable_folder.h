// Makes a change of the file system last beyond the process: nothing more to do on the desktop (the file is
// on disk once written), a save of the data folder into the browser's IndexedDB in the web build.
#pragma once
#include <string>

namespace sw::storage {

// Called after a file was written or removed, and with each name of a renamed file.
void persistChange(const std::string& path);

// Whether the data folder's lock may be taken now (FileLock::acquire). On a desktop always (flock keeps the
// copies of the application apart). In the browser, whether this tab holds the page's own lock on the folder,
// which flock does not give across tabs; when it does not, it asks for it, and a try a moment later finds it.
bool dataFolderLockWithinReach();

}  // namespace sw::storage
