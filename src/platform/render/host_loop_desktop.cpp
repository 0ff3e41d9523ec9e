#include "platform/render/host_loop.h"

namespace sw::render {

int runHostLoop(std::function<bool()> frame, std::function<int()> finish) {
  while (frame()) {
  }
  return finish();
}

bool pageHost() { return false; }

}  // namespace sw::render
