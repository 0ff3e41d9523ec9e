#include "platform/render/host_loop.h"

namespace sw::render {

// The browser's loop keeps both functions beyond the call, so they come by value.
int runHostLoop(std::function<bool()> frame,    // NOLINT(performance-unnecessary-value-param)
                std::function<int()> finish) {  // NOLINT(performance-unnecessary-value-param)
  while (frame()) {
  }
  return finish();
}

bool pageHost() { return false; }

}  // namespace sw::render
