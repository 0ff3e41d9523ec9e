// ar_synthetic: the synthetic set's figures (recall by size and tilt, wrong identities, corner and pose
// errors, jitter, time per frame) on one core, beside the textbook pipeline; and the generated target
// pictures written out, for running the tracker or the virtual camera without the content pack.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ar/image.h"
#include "platform/ar/synthetic/synthetic_set.h"
#include "platform/ar/synthetic/target_pictures.h"
#include "platform/ar/target_tracker.h"

namespace {

using namespace sw::ar;
namespace fs = std::filesystem;

const char* kUsage =
    "usage: ar_synthetic report [--small] [--seed N] [--per-cell N] [--paths N] [--target-free N] "
    "[--no-baseline]\n"
    "       ar_synthetic pictures DIR   (the ten generated target pictures 0.jpg ... 9.jpg)\n";

int report(int argc, char** argv) {
  SyntheticSettings s;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "--small") {
      s.perCell = 6;
      s.targetFree = 30;
      s.paths = 3;
    } else if (a == "--seed" && more) {
      s.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--per-cell" && more) {
      s.perCell = std::atoi(argv[++i]);
    } else if (a == "--paths" && more) {
      s.paths = std::atoi(argv[++i]);
    } else if (a == "--target-free" && more) {
      s.targetFree = std::atoi(argv[++i]);
    } else if (a == "--no-baseline") {
      s.baseline = false;
    } else {
      std::fprintf(stderr, "ar_synthetic report: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  // Figures are per core.
  setComputeThreads(1);
  std::fputs(formatBenchReport(runSyntheticBench(s, makeTargetPictures(10))).c_str(), stdout);
  return 0;
}

int pictures(const char* dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  auto pictures = makeTargetPictures(10);
  for (size_t i = 0; i < pictures.size(); ++i) {
    std::string path = (fs::path(dir) / (std::to_string(i) + ".jpg")).string();
    if (!writeImageFile(path, pictures[i])) {
      std::fprintf(stderr, "ar_synthetic pictures: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc >= 2 ? argv[1] : "";
  if (command == "report") return report(argc, argv);
  if (command == "pictures" && argc == 3) return pictures(argv[2]);
  std::fputs(kUsage, command == "--help" ? stdout : stderr);
  return command == "--help" ? 0 : 2;
}
