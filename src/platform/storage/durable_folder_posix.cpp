/*
 * Desktop stubs: changes need no extra save, locking is always allowed.
 */
#include "platform/storage/durable_folder.h"

namespace sw::storage {

void persistChange(const std::string&) {}

bool dataFolderLockWithinReach() { return true; }

}  // namespace sw::storage
