#include "app/host_loop.h"
#include "platform/browser/page_frames.h"

namespace sw::app {
namespace {

// The run the page's frames drive: it lives from the first animation frame to the last.
struct PageRun {
  std::unique_ptr<Host> host;
  bool shown = false;
};

void pageFrame(void* arg) {
  auto* run = static_cast<PageRun*>(arg);
  bool more = run->host->frame();
  if (!run->shown) {
    run->shown = true;
    browser::tellFirstFrameShown();
  }
  if (more) return;
  browser::stopAnimationFrames();
  int status = run->host->finish();
  // The host closes as on the desktop (the engine, then the window) before the page hears the run is over.
  delete run;
  browser::tellRunFinished(status);
}

}  // namespace

int runHostLoop(std::unique_ptr<Host> host) {
  browser::runAnimationFrames(&pageFrame, new PageRun{std::move(host)});
  return 0;
}

bool pageHost() { return true; }

}  // namespace sw::app
