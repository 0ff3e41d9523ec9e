// Per-frame CPU time of a page: runs a scene headless on the deterministic clock for N seconds (with
// --scene, --set and a script, as a QA run), and prints the median, 99th percentile and maximum of each
// step of the frame, and of the whole frame without rendering (headless runs draw nothing). With --window
// the run is in a window on the real clock, drawing included, and the frames around each page switch (the
// switch and the next page's first 30 frames) are listed with their main-thread CPU.
//
//   pages_bench --scene 3 --set currentAssetId=12 --seconds 20 [--script FILE] [--window]
//               [any storywall option]
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/host.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace {

double cpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// The CPU time of each step of each frame.
class StepTimer : public sw::FrameStepObserver {
 public:
  void stepBegins(sw::FrameStep step) override {
    double now = cpuMicros();
    if (open_ >= 0) current_[size_t(open_)] += now - since_;
    if (step == sw::FrameStep::Done) {
      frames_.push_back(current_);
      current_.fill(0);
      open_ = -1;
      return;
    }
    open_ = int(step);
    since_ = now;
  }
  const std::vector<std::array<double, sw::kFrameSteps>>& frames() const { return frames_; }

 private:
  std::array<double, sw::kFrameSteps> current_{};
  std::vector<std::array<double, sw::kFrameSteps>> frames_;
  int open_ = -1;
  double since_ = 0;
};

struct Figures {
  double p50 = 0, p99 = 0, max = 0;
};

Figures figures(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))]; };
  return {at(0.5), at(0.99), v.back()};
}

const char* const kStepNames[sw::kFrameSteps] = {
    "events", "fixed", "starts", "frame", "routines", "animations", "render", "destruction", "scene switch"};

}  // namespace

int main(int argc, char** argv) {
  // Our own --seconds, everything else as storywall takes it; always headless.
  std::vector<std::string> args{argv[0]};
  double seconds = 10;
  bool window = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
      continue;
    }
    if (std::strcmp(argv[i], "--window") == 0) {
      window = true;
      continue;
    }
    if (std::strcmp(argv[i], "--headless") == 0) continue;
    args.emplace_back(argv[i]);
  }
  if (!window) args.insert(args.begin() + 1, "--headless");
  bool hasAssets = false, hasData = false;
  for (auto& a : args) {
    hasAssets = hasAssets || a == "--assets";
    hasData = hasData || a == "--data-dir";
  }
  std::string data = (std::filesystem::temp_directory_path() / "storywall-pages-bench").string();
  if (!hasAssets) args.insert(args.end(), {"--assets", STORYWALL_STREAMING_DIR});
  if (!hasData) {
    std::filesystem::remove_all(data);
    args.insert(args.end(), {"--data-dir", data});
  }
  args.insert(args.end(), {"--until", std::to_string(seconds)});
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  std::string error;
  auto options = sw::app::parseOptions(int(argp.size()), argp.data(), error);
  if (!options) {
    std::fprintf(stderr, "pages_bench: %s\n%s  (and --seconds N, default 10)\n", error.c_str(),
                 sw::app::usage());
    return 2;
  }
  sw::log::setMinLevel(sw::log::Level::Warn);
  StepTimer timer;
  options->stepObserver = &timer;
  int status = sw::app::run(*options);
  if (!hasData) std::filesystem::remove_all(data);
  if (status != 0) {
    std::fprintf(stderr, "pages_bench: the run ended with status %d\n", status);
    return status;
  }

  const auto& frames = timer.frames();
  std::printf("scene %d, %.1f s of game time at %.0f fps: %zu frames, CPU time per frame in microseconds\n",
              options->scene, seconds, options->fps, frames.size());
  std::printf("%-22s %10s %10s %10s\n", "step", "p50", "p99", "max");
  for (int s = 0; s < sw::kFrameSteps; ++s) {
    std::vector<double> v;
    for (auto& f : frames) v.push_back(f[size_t(s)]);
    Figures f = figures(v);
    std::printf("%-22s %10.1f %10.1f %10.1f\n", kStepNames[s], f.p50, f.p99, f.max);
  }
  // The page's own frame: every step but drawing, and without the frames that switched scene.
  std::vector<double> page;
  for (auto& f : frames) {
    if (f[size_t(sw::FrameStep::SceneSwitch)] > 50) continue;
    double total = 0;
    for (int s = 0; s < sw::kFrameSteps; ++s)
      if (s != int(sw::FrameStep::Render) && s != int(sw::FrameStep::SceneSwitch)) total += f[size_t(s)];
    page.push_back(total);
  }
  Figures f = figures(page);
  std::printf("%-22s %10.1f %10.1f %10.1f\n", "frame (no render)", f.p50, f.p99, f.max);
  if (!window) return 0;
  // Each page switch: its frame and the next page's first frames, every step counted (drawing included).
  constexpr size_t kAfterSwitch = 30;
  std::printf("page switches in the window (main-thread CPU, ms; drawing included):\n");
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i][size_t(sw::FrameStep::SceneSwitch)] <= 50) continue;
    double worst = 0, worstRender = 0, switchFrame = 0;
    size_t worstAt = i;
    for (size_t k = i; k < std::min(frames.size(), i + 1 + kAfterSwitch); ++k) {
      double total = 0;
      for (int st = 0; st < sw::kFrameSteps; ++st) total += frames[k][size_t(st)];
      if (k == i) switchFrame = total;
      if (total > worst) worst = total, worstAt = k, worstRender = frames[k][size_t(sw::FrameStep::Render)];
    }
    std::printf(
        "  frame %zu: switch frame %.1f; largest of it and the next %zu: %.1f (frame %zu, drawing %.1f):", i,
        switchFrame / 1000, kAfterSwitch, worst / 1000, worstAt, worstRender / 1000);
    // The steps of that frame that took half a millisecond or more.
    for (int st = 0; st < sw::kFrameSteps; ++st)
      if (frames[worstAt][size_t(st)] >= 500)
        std::printf(" %s %.1f", kStepNames[st], frames[worstAt][size_t(st)] / 1000);
    std::printf("\n");
  }
  return 0;
}
