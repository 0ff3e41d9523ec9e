#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "readers_fuzz_target.h"
#include "records_fuzz_target.h"

namespace sw::test {
namespace {

// Every file of a corpus folder through one fuzz target; how many there were.
size_t replay(const char* folder, void (*target)(const uint8_t*, size_t)) {
  size_t count = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(STORYWALL_SOURCE_DIR) / folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string data = bytes.str();
    target(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    ++count;
  }
  return count;
}

// The fuzzers' seeds and every finding they ever made, replayed on each build without the fuzzer.
TEST(RecordsCorpus, EveryInputReadsWithoutBreakingAPromise) {
  EXPECT_GE(replay("tests/core_records/corpus", readRecordsFromFuzzInput), 8u);
}

TEST(ReadersCorpus, EveryInputReadsWithoutBreakingAPromise) {
  EXPECT_GE(replay("tests/core_records/readers_corpus", readJsonRecordsFromFuzzInput), 4u);
}

}  // namespace
}  // namespace sw::test
