// storywall: the application (a window, or headless on the deterministic clock for QA and tests).
#include <cstdio>
#include <string>

#include "app/host.h"
#include "platform/engine/allocator.h"

int main(int argc, char** argv) {
  sw::tuneAllocatorForFrames();
  std::string error;
  auto options = sw::app::parseOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "storywall: %s\n%s(storywall --help lists every option)\n", error.c_str(),
                 sw::app::usage());
    return 2;
  }
  if (options->help) {
    std::fputs(sw::app::helpText().c_str(), stdout);
    return 0;
  }
  if (options->version) {
    std::printf("%s\n", sw::app::versionText().c_str());
    return 0;
  }
  return sw::app::run(*options);
}
