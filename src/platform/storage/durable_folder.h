// Makes a change of the file system last beyond the process: nothing more to do on the desktop (the file is
// on disk once written), a save of the data folder into the browser's IndexedDB in the web build.
#pragma once
#include <string>

namespace sw::storage {

// Called after a file was written or removed, and with each name of a renamed file.
void persistChange(const std::string& path);

}  // namespace sw::storage
