// libFuzzer entry of the JSON readers.
#include "readers_fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sw::test::readJsonRecordsFromFuzzInput(data, size);
  return 0;
}
