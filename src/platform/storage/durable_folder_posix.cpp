/*
 * Gives the storage code's persistChange calls an empty body, so they cost nothing here.
 */
#include "platform/storage/durable_folder.h"

namespace sw::storage {

void persistChange(const std::string&) {}

}  // namespace sw::storage
