// The reader of the narrations' checksum file, apart from the MP3 and scene code around it (the fuzzer takes
// it alone).
#include "core/narration_length.h"
#include "platform/json/json.h"

namespace sw::core {

std::string recordedNarrationChecksum(std::string_view checksumsJson, int assetId) {
  auto doc = parseJson(checksumsJson, paths::kNarrationChecksums);
  if (!doc || !doc->is_object()) return {};
  auto it = doc->find(std::to_string(assetId));
  if (it == doc->end() || !it->is_string()) return {};
  return it->get<std::string>();
}

}  // namespace sw::core
