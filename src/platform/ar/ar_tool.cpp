/*
 * Parses command-line arguments and runs a synthetic tracking benchmark whose report goes to
 * stdout; an unknown option or command ends with a message on stderr and exit code 2.
 */
#include "platform/ar/ar_tool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <opencv2/core.hpp>
#include <string>

#include "platform/ar/synthetic_set.h"
#include "platform/ar/target_pictures.h"

namespace sw::ar {

namespace {

int benchMain(int argc, char** argv) {
  SyntheticSettings s;
  // Starts at 1 because argv[0] is the word bench. Options apply in order, so --per-cell 10 after
  // --small gives 10, while the reverse order gives 6.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--small")) {
      s.perCell = 6;
      s.targetFree = 30;
      s.paths = 3;
    } else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) {
      // A --seed without a value fails the i + 1 test and is reported as an unknown option.
      s.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (!std::strcmp(argv[i], "--per-cell") && i + 1 < argc) {
      s.perCell = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--no-baseline")) {
      s.baseline = false;
    } else {
      std::fprintf(stderr, "track bench: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  // Figures are per core.
  cv::setNumThreads(1);
  auto targets = makeTargetPictures(10);
  auto report = runSyntheticBench(s, targets);
  std::fputs(formatBenchReport(report).c_str(), stdout);
  return 0;
}

}  // namespace

int trackToolMain(int argc, char** argv) {
  if (argc >= 2 && !std::strcmp(argv[1], "bench")) return benchMain(argc - 1, argv + 1);
  std::fprintf(stderr, "usage: track --targets DIR --input SOURCE | track bench [--small] [--seed N]\n");
  return 2;
}

int targetsToolMain(int, char**) { return 2; }

}  // namespace sw::ar
