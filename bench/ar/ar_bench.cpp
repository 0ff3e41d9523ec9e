// Speed of the tracking layer on one core: preparing the ten targets, searching a frame for all of them,
// following a tracked target, and rendering the virtual camera.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/ar/synthetic/synthetic_set.h"
#include "platform/ar/synthetic/target_pictures.h"
#include "platform/ar/target_tracker.h"
#include "platform/ar/virtual_camera.h"

namespace {

using namespace sw::ar;

const std::vector<Image>& pictures() {
  static const std::vector<Image> p = makeTargetPictures(10);
  return p;
}

std::vector<ImageTargetPtr> freshTargets() {
  std::vector<ImageTargetPtr> out;
  for (int i = 0; i < 10; ++i) {
    TargetParameters p;
    p.image = pictures()[size_t(i)];
    p.name = std::to_string(i);
    out.push_back(ImageTarget::create(p));
  }
  return out;
}

const std::vector<ImageTargetPtr>& prepared() {
  static const std::vector<ImageTargetPtr> t = [] {
    auto out = freshTargets();
    for (auto& x : out) x->prepare();
    return out;
  }();
  return t;
}

// All ten, one thread each, as the tracking system prepares them.
void PrepareTenTargetsInParallel(benchmark::State& state) {
  for (auto _ : state) {
    auto targets = freshTargets();
    std::vector<std::thread> workers;
    for (auto& t : targets) workers.emplace_back([t] { t->prepare(); });
    for (auto& w : workers) w.join();
    benchmark::DoNotOptimize(targets.back()->featureCount());
  }
}
BENCHMARK(PrepareTenTargetsInParallel)->Unit(benchmark::kMillisecond);

void PrepareOneTarget(benchmark::State& state) {
  for (auto _ : state) {
    auto targets = freshTargets();
    benchmark::DoNotOptimize(targets[0]->prepare());
  }
}
BENCHMARK(PrepareOneTarget)->Unit(benchmark::kMillisecond);

// Searching a 640x480 frame for all ten targets: arg 0 a target-free room, 1 a target 120 px wide, 2 one 300
// px.
void SearchFrame(benchmark::State& state) {
  TargetTracker tracker;
  for (auto& t : prepared()) tracker.addTarget(t);
  int kind = int(state.range(0));
  const TargetView view{.target = 4,
                        .widthPx = kind == 1 ? 120.0f : 300.0f,
                        .tiltDeg = 20,
                        .tiltAxisDeg = 30,
                        .rollDeg = 10,
                        .u = 320,
                        .v = 240};
  auto f = kind == 0 ? renderSyntheticFrame(pictures(), {}, {.background = 2, .seed = 11})
                     : renderSyntheticFrame(pictures(), view, {.background = 2, .seed = 12});
  for (auto _ : state) benchmark::DoNotOptimize(tracker.detect(f.frame));
}
BENCHMARK(SearchFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Following a found target frame after frame while the camera drifts.
void TrackFrame(benchmark::State& state) {
  TargetTracker tracker;
  for (auto& t : prepared()) tracker.addTarget(t);
  VirtualCamera camera(pictures());
  camera.lookAtTarget(3, 2.2f, 15, 5);
  std::vector<Image> frames(64);
  for (auto& f : frames) {
    camera.grab(f);
    camera.pan(0.004f, 0.002f);
  }
  tracker.process(frames[0]);
  size_t i = 1;
  int searched = 0;
  for (auto _ : state) {
    auto r = tracker.process(frames[i]);
    searched += r.searched ? 1 : 0;
    // Run back and forth along the path so that the motion stays smooth.
    i = (i + 1) % frames.size();
    if (i == 0) {
      std::reverse(frames.begin(), frames.end());
      i = 1;
    }
  }
  state.counters["searched_share"] = double(searched) / double(state.iterations());
}
BENCHMARK(TrackFrame)->Unit(benchmark::kMillisecond);

void VirtualCameraFrame(benchmark::State& state) {
  VirtualCamera camera(pictures());
  camera.lookAtTarget(5, 3.0f, 20, 10);
  Image f;
  for (auto _ : state) {
    camera.grab(f);
    benchmark::DoNotOptimize(f.pixels.data());
  }
}
BENCHMARK(VirtualCameraFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setComputeThreads(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
