#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "records_fuzz_target.h"

namespace sw::test {
namespace {

// The fuzzer's seeds and every finding it ever made, replayed on each build without the fuzzer.
TEST(RecordsCorpus, EveryInputReadsWithoutBreakingAPromise) {
  std::filesystem::path corpus = std::filesystem::path(STORYWALL_SOURCE_DIR) / "tests/core_records/corpus";
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string data = bytes.str();
    readRecordsFromFuzzInput(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    ++count;
  }
  EXPECT_GE(count, 8u);
}

}  // namespace
}  // namespace sw::test
