// One fuzz input through the JSON readers of the data folder and the pack: the first byte picks the reader
// (parent settings, read dates, the narrations' checksums, a narration's timings), the rest is the file's
// text. Shared by the libFuzzer target and the corpus replay test.
#pragma once
#include <cstddef>
#include <cstdint>

namespace sw::test {

// Aborts when a reader breaks one of its promises (an exception, a result outside what it documents).
void readJsonRecordsFromFuzzInput(const uint8_t* data, size_t size);

}  // namespace sw::test
