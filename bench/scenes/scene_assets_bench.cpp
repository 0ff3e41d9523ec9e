// Memory of a page's art: a page built with the kit showing every picture of the content pack's
// textures/ui and textures/characters folders (some twice), then left for an empty scene. Reports the bytes
// the asset cache holds alive and the heap in use at the base, on the page and after leaving it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/scene_assets.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/storage/asset_source.h"
#include "platform/storage/storage.h"
#include "scenes/kit/page_builder.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> pictures() {
  std::vector<std::string> out;
  const fs::path root = STORYWALL_STREAMING_DIR;
  for (const char* folder : {"textures/ui", "textures/characters"}) {
    if (!fs::exists(root / folder)) continue;
    for (auto& e : fs::recursive_directory_iterator(root / folder))
      if (e.path().extension() == ".png") out.push_back(fs::relative(e.path(), root).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

double heapBytes() { return double(mallinfo2().uordblks); }

void BM_PageArtReturnsToBaseAfterLeaving(benchmark::State& state) {
  sw::log::setMinLevel(sw::log::Level::Error);
  sw::storage::setStreamingAssetsPath(STORYWALL_STREAMING_DIR);
  sw::storage::setAssetSource(nullptr);
  const auto paths = pictures();
  if (paths.empty()) {
    state.SkipWithError("no content pack: build it first");
    return;
  }
  sw::Engine engine;
  engine.registerScene(0, "empty", [](sw::Scene&) {});
  engine.registerScene(1, "page", [&paths](sw::Scene& s) {
    sw::scenes::PageBuilder b(s);
    b.coreObjects();
    auto canvas = b.canvas("Canvas");
    // Every picture twice: the second image shares the first one's texture.
    for (int copy = 0; copy < 2; ++copy)
      for (const auto& p : paths) b.image("art", canvas, p).nativeSize();
  });
  engine.loadScene(0);
  engine.frame(1.0 / 60);
  malloc_trim(0);
  const double baseAssets = double(sw::core::SceneAssets::liveBytes());
  const double baseHeap = heapBytes();
  double pageAssets = 0, pageHeap = 0, afterAssets = 0, afterHeap = 0;
  for (auto _ : state) {
    engine.loadScene(1);
    engine.frame(1.0 / 60);
    pageAssets = double(sw::core::SceneAssets::liveBytes());
    pageHeap = heapBytes();
    engine.loadScene(0);
    engine.frame(1.0 / 60);
    malloc_trim(0);
    afterAssets = double(sw::core::SceneAssets::liveBytes());
    afterHeap = heapBytes();
  }
  state.counters["pictures"] = double(paths.size());
  state.counters["base_asset_kB"] = baseAssets / 1024;
  state.counters["page_asset_kB"] = pageAssets / 1024;
  state.counters["after_asset_kB"] = afterAssets / 1024;
  state.counters["base_heap_kB"] = baseHeap / 1024;
  state.counters["page_heap_kB"] = pageHeap / 1024;
  state.counters["after_heap_kB"] = afterHeap / 1024;
}
BENCHMARK(BM_PageArtReturnsToBaseAfterLeaving)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same page released while it is shown: pictures nothing shows any more go at once.
void BM_ReleaseUnreferencedOnAPage(benchmark::State& state) {
  sw::log::setMinLevel(sw::log::Level::Error);
  sw::storage::setStreamingAssetsPath(STORYWALL_STREAMING_DIR);
  sw::storage::setAssetSource(nullptr);
  const auto paths = pictures();
  if (paths.empty()) {
    state.SkipWithError("no content pack: build it first");
    return;
  }
  sw::Engine engine;
  engine.registerScene(0, "page", [](sw::Scene& s) { sw::scenes::PageBuilder(s).canvas("Canvas"); });
  engine.loadScene(0);
  double held = 0, released = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sw::scenes::PageBuilder b(*engine.activeScene());
    std::vector<sw::Node*> shown;
    for (const auto& p : paths) shown.push_back(b.image("art", engine.activeScene()->find("Canvas"), p));
    for (sw::Node* n : shown) n->getComponent<sw::ui::Image>()->sprite = nullptr;
    held = double(sw::core::SceneAssets::liveBytes());
    state.ResumeTiming();
    sw::core::SceneAssets::of(*engine.activeScene()).releaseUnreferenced();
    released = double(sw::core::SceneAssets::liveBytes());
  }
  state.counters["held_kB"] = held / 1024;
  state.counters["released_kB"] = released / 1024;
}
BENCHMARK(BM_ReleaseUnreferencedOnAPage)->Unit(benchmark::kMicrosecond)->Iterations(5);

}  // namespace
