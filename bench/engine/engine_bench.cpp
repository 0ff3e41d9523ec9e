// Per-frame cost of the engine: 2,000 nodes in a UI-like tree with a stepping component each, and 500 running
// value animations.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/engine/engine.h"
#include "platform/tween/node_tweens.h"

namespace sw {
namespace {

// Gives its node a new local scale on each frame, swinging between 0.97 and 1.13, so the measured
// frames always have transform changes to deal with.
class Breather : public Behaviour<Breather> {
 public:
  SW_COMPONENT(Breather)
  float phase = 0;

 protected:
  void onFrame(float dt) override {
    phase += 0.5f * dt;
    float b = 1.05f + 0.08f * std::sin(phase);
    node().setLocalScale({b, b, 1});
  }
};

// Parents are made on the way: i = 0 creates the first canvas and panel before an element needs
// them, and as 400 is a multiple of 20, a new canvas always starts with a new panel. Element 437
// goes into Panel21 under Canvas1, at (170, 210).
void buildScene(Scene& s, int nodes, int animations) {
  // Panels of 20 elements under a few canvases, as pages are built.
  Node* canvas = nullptr;
  Node* panel = nullptr;
  for (int i = 0; i < nodes; ++i) {
    if (i % 400 == 0) canvas = s.createNode("Canvas" + std::to_string(i / 400));
    if (i % 20 == 0) panel = canvas->createChild("Panel" + std::to_string(i / 20));
    Node* n = panel->createChild("Element" + std::to_string(i));
    n->setLocalPosition({float(i % 20) * 10, float(i / 20) * 10, 0});
    n->addComponent<Breather>()->phase = float(i);
    if (i < animations) {
      // The huge duration keeps these animations running throughout the measurement.
      anim::moveLocal(n, {500, 500, 0}, 1e6f).setEase(Ease::OutQuad);
    }
  }
}

void BM_EngineFrame(benchmark::State& state) {
  Engine engine;
  int nodes = int(state.range(0)), animations = int(state.range(1));
  engine.registerScene(0, "bench", [&](Scene& s) { buildScene(s, nodes, animations); });
  engine.loadScene(0);
  // One untimed frame, so that work done only on the first frame stays out of the figures.
  engine.frame(1.0 / 60);
  for (auto _ : state) engine.frame(1.0 / 60);
  state.counters["components"] = double(engine.activeScene()->componentCount());
  state.counters["animations"] = double(tweens(*engine.activeScene()).activeCount());
}
BENCHMARK(BM_EngineFrame)->Args({2000, 500})->Args({200, 50})->Unit(benchmark::kMicrosecond);

void BM_WorldPositionDeepTree(benchmark::State& state) {
  Engine engine;
  engine.registerScene(0, "bench", [](Scene&) {});
  engine.loadScene(0);
  Node* at = engine.activeScene()->createNode("root");
  // Each pass steps down to the new child, so the timed query runs on a node with eight ancestors.
  for (int i = 0; i < 8; ++i) at = at->createChild("level");
  for (auto _ : state) benchmark::DoNotOptimize(at->worldPosition());
}
BENCHMARK(BM_WorldPositionDeepTree);

}  // namespace
}  // namespace sw
