#include <emscripten.h>

#include "platform/storage/durable_folder.h"

namespace sw::storage {
namespace {

// storage_web.js keeps one save in flight and runs one more after it when changes came meanwhile.
void saveDataFolder(const char* path) {
  // On the main thread, where the file system and IndexedDB live (a worker thread waits for it).
  MAIN_THREAD_EM_ASM({ storywallStorage.changed(UTF8ToString($0)); }, path);
}

}  // namespace

void persistChange(const std::string& path) { saveDataFolder(path.c_str()); }

bool dataFolderLockWithinReach() {
  return MAIN_THREAD_EM_ASM_INT({ return storywallStorage.mayLock() ? 1 : 0; }) != 0;
}

}  // namespace sw::storage
