// One fuzz input through the record readers; shared by the libFuzzer target and the corpus replay test.
#pragma once
#include <cstddef>
#include <cstdint>

namespace sw::test {

// Reads the bytes as a stream and as both records; aborts when a reader breaks one of its promises (an error
// other than FormatError, or a record that does not survive writing and reading again).
void readRecordsFromFuzzInput(const uint8_t* data, size_t size);

}  // namespace sw::test
