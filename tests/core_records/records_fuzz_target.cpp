/*
 * Puts the same bytes through three separate readings, each in its own try block, so a FormatError
 * from one still lets the next run.
 */
#include "records_fuzz_target.h"

#include <cstdlib>
#include <string_view>

#include "core/saved_config_data.h"
#include "core/saved_data.h"
#include "platform/nrbf/stream_reader.h"

namespace sw::test {

void readRecordsFromFuzzInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    nrbf::Stream stream = nrbf::readStream(bytes);
    // Walk what was read, as the tool does.
    for (const auto& [id, object] : stream.objects) {
      if (const auto* cls = std::get_if<nrbf::ClassObject>(&object)) {
        stream.libraryOf(*cls);
        for (const nrbf::Value& v : cls->values) {
          // Caught per value, so one that cannot be read as a string does not end the walk over
          // the remaining values and objects.
          try {
            stream.stringValue(v);
          } catch (const nrbf::FormatError&) {
          }
        }
      }
    }
  } catch (const nrbf::FormatError&) {
  }
  try {
    core::SavedData read = core::SavedData::fromBytes(bytes);
    // Compares two decoded records instead of raw bytes, since the input may be laid out
    // differently from what toBytes writes.
    if (core::SavedData::fromBytes(read.toBytes()).histoiresLus != read.histoiresLus) std::abort();
  } catch (const nrbf::FormatError&) {
  }
  try {
    core::SavedConfigData read = core::SavedConfigData::fromBytes(bytes);
    if (core::SavedConfigData::fromBytes(read.toBytes()).tuto != read.tuto) std::abort();
  } catch (const nrbf::FormatError&) {
  }
}

}  // namespace sw::test
