// The character choice scene with two animated characters from the content pack: CPU time and heap
// allocations of a frame once the page has settled, allocations of the sprite-sheet players alone, and
// the atlas memory the back path releases.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "choice/characters_choise_page_controller.h"
#include "core/scene_assets.h"
#include "core/shared_object.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/storage/asset_source.h"
#include "platform/storage/storage.h"
#include "scenes/choice_scene.h"

namespace {
std::atomic<int64_t> gAllocations{0};
}  // namespace

// Every heap allocation of the process is counted.
void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr double kFrame = 1.0 / 60;

bool usePack(benchmark::State& state) {
  sw::log::setMinLevel(sw::log::Level::Error);
  sw::storage::setStreamingAssetsPath(STORYWALL_STREAMING_DIR);
  sw::storage::setAssetSource(nullptr);
  if (std::filesystem::exists(std::string(STORYWALL_STREAMING_DIR) + "/textures/3/3-0.json")) return true;
  state.SkipWithError("no content pack: build it first");
  return false;
}

// Characters 3 then 5, as the scan page leaves them.
void scanTwo() {
  sw::core::SharedObject::resetClassState();
  sw::core::SharedObject::setCanAddSecond(false);
  sw::core::SharedObject::setCurrentCharacterId(3);
  sw::core::SharedObject::setCanAddSecond(true);
  sw::core::SharedObject::setCurrentCharacterId(5);
}

void registerScenes(sw::Engine& engine) {
  engine.registerScene(0, "empty", [](sw::Scene&) {});
  engine.registerScene(2, "choice", sw::scenes::buildChoice);
}

// A whole frame of the settled page (no rendering).
void BM_ChoicePageFrame(benchmark::State& state) {
  if (!usePack(state)) return;
  scanTwo();
  sw::Engine engine;
  registerScenes(engine);
  engine.loadScene(2);
  for (int i = 0; i < 5 * 60; ++i) engine.frame(kFrame);
  int64_t allocations = 0, frames = 0;
  for (auto _ : state) {
    const int64_t before = gAllocations.load();
    engine.frame(kFrame);
    allocations += gAllocations.load() - before;
    ++frames;
  }
  state.counters["allocs/frame"] = double(allocations) / double(frames);
}
BENCHMARK(BM_ChoicePageFrame)->Unit(benchmark::kMicrosecond);

// Only the two sprite-sheet players: a new frame number 24 times a second rebuilds the quad in place.
void BM_SpriteSheetPlayers(benchmark::State& state) {
  if (!usePack(state)) return;
  sw::Engine engine;
  engine.registerScene(0, "players", [](sw::Scene& s) {
    for (int t : {3, 5}) {
      sw::Node* n = s.createNode("character");
      auto* r = n->addComponent<sw::ui::MeshRenderer>();
      r->mesh = std::make_shared<sw::ui::Mesh>();
      r->material = sw::ui::Material::create(sw::ui::defaultShader());
      auto* sprite = n->addComponent<sw::choice::TexturePackerSprite>();
      auto* clip = n->addComponent<sw::choice::TexturePackerMovieClip>();
      clip->imageName = std::to_string(t) + "_{n}.png";
      clip->start = 0;
      clip->end = 48;
      sprite->init(sw::core::paths::atlasPattern(t), 3);
    }
  });
  engine.loadScene(0);
  for (int i = 0; i < 30; ++i) engine.frame(kFrame);
  int64_t allocations = 0, frames = 0;
  for (auto _ : state) {
    const int64_t before = gAllocations.load();
    engine.frame(kFrame);
    allocations += gAllocations.load() - before;
    ++frames;
  }
  state.counters["allocs/frame"] = double(allocations) / double(frames);
}
BENCHMARK(BM_SpriteSheetPlayers)->Unit(benchmark::kMicrosecond);

// The back path: atlas pictures alive on the page, then after the white cover has faded in.
void BM_BackPathReleasesTheSheets(benchmark::State& state) {
  if (!usePack(state)) return;
  double onPage = 0, afterRelease = 0, base = 0;
  for (auto _ : state) {
    scanTwo();
    sw::Engine engine;
    registerScenes(engine);
    engine.loadScene(0);
    engine.frame(kFrame);
    base = double(sw::core::SceneAssets::liveBytes());
    engine.loadScene(2);
    for (int i = 0; i < 4 * 60; ++i) engine.frame(kFrame);
    onPage = double(sw::core::SceneAssets::liveBytes());
    auto* page = engine.activeScene()
                     ->find("CharactersChoisePageController")
                     ->getComponent<sw::choice::CharactersChoisePageController>();
    page->back->onClick();
    for (int i = 0; i < 20; ++i) engine.frame(kFrame);
    afterRelease = double(sw::core::SceneAssets::liveBytes());
  }
  state.counters["pageMB"] = (onPage - base) / 1e6;
  state.counters["releasedMB"] = (onPage - afterRelease) / 1e6;
}
BENCHMARK(BM_BackPathReleasesTheSheets)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
