// Cost of encoding, decoding and saving the read-stories record for lists of growing length.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/persisted_records.h"
#include "core/saved_data.h"
#include "core/shared_object.h"
#include "platform/engine/log.h"
#include "platform/json/json.h"
#include "platform/storage/storage.h"

namespace {

// Each number is followed by a comma, the last one too: 3 gives "0,1,2," and 0 gives an empty
// list. The text grows faster than the count, from 20 bytes for 10 stories to 3890 for 1000.
std::string listOf(int64_t stories) {
  std::string list;
  for (int64_t i = 0; i < stories; ++i) list += std::to_string(i) + ",";
  return list;
}

void BM_SavedDataEncode(benchmark::State& state) {
  sw::core::SavedData record{listOf(state.range(0))};
  for (auto _ : state) benchmark::DoNotOptimize(record.toBytes());
}
BENCHMARK(BM_SavedDataEncode)->Arg(10)->Arg(100)->Arg(1000);

void BM_SavedDataDecode(benchmark::State& state) {
  std::string bytes = sw::core::SavedData{listOf(state.range(0))}.toBytes();
  for (auto _ : state) benchmark::DoNotOptimize(sw::core::SavedData::fromBytes(bytes));
  // Throughput is counted in encoded bytes, the input of the decoder, not in the length of the
  // list.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_SavedDataDecode)->Arg(10)->Arg(100)->Arg(1000);

// A document of many small objects (a timing file's spans, a dates record): the time per object stays the
// same from 10,000 to 200,000 objects.
void BM_ParseJsonObjects(benchmark::State& state) {
  std::string text = "[";
  for (int64_t i = 0; i < state.range(0); ++i) text += (i ? "," : "") + std::string(R"({"from":1,"to":2})");
  text += "]";
  for (auto _ : state) benchmark::DoNotOptimize(sw::parseJson(text));
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ParseJsonObjects)->Arg(10000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

// A whole save as the story pages do it: encode, temporary file, flush to disk, rename.
void BM_SaveReadList(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "storywall-bench-XXXXXX").string();
  // mkdtemp replaces the X's in place, so from here on pattern holds the name of the new folder.
  if (!mkdtemp(pattern.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  sw::log::setStderr(false);
  sw::storage::setPersistentDataPath(pattern);
  // The reset comes before the list is set, so that the saves start from a known state holding
  // this list.
  sw::core::SharedObject::resetClassState();
  sw::core::SharedObject::setHistoiresLus(listOf(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(sw::core::saveReadList());
  std::filesystem::remove_all(pattern);
}
BENCHMARK(BM_SaveReadList)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
