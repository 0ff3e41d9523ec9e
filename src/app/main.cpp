// storywall: the application (a window, or headless on the deterministic clock for QA and tests).
#include <cstdio>
#include <string>

#include "app/host.h"

int main(int argc, char** argv) {
  std::string error;
  auto options = sw::host::parseOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "storywall: %s\n%s", error.c_str(), sw::host::usage());
    return 2;
  }
  return sw::host::run(*options);
}
