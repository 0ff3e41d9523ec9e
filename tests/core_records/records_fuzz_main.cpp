// libFuzzer entry of the record readers.
#include "records_fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sw::test::readRecordsFromFuzzInput(data, size);
  return 0;
}
