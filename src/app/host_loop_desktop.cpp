/*
 * Drives the run in a blocking loop that returns its status.
 */
#include "app/host_loop.h"

namespace sw::app {

int runHostLoop(std::unique_ptr<Host> host) {
  while (host->frame()) {
  }
  int status = host->finish();
  host.reset();
  return status;
}

bool pageHost() { return false; }

}  // namespace sw::app
