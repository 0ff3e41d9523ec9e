#include <emscripten.h>

#include "platform/render/host_loop.h"

namespace sw::render {
namespace {

struct Loop {
  std::function<bool()> frame;
  std::function<int()> finish;
  bool drawn = false;
};

// The page times its start by this (the browser shows the canvas as this call returns).
EM_JS(void, reportFirstFrame, (), {
  if (typeof storywallPage != "undefined" && storywallPage.firstFrameDrawn) storywallPage.firstFrameDrawn();
});

EM_JS(void, reportStatus, (int status), {
  if (typeof storywallPage != "undefined" && storywallPage.finished) storywallPage.finished(status);
});

void step(void* arg) {
  auto* loop = static_cast<Loop*>(arg);
  bool more = loop->frame();
  if (!loop->drawn) {
    loop->drawn = true;
    reportFirstFrame();
  }
  if (more) return;
  emscripten_cancel_main_loop();
  int status = loop->finish();
  reportStatus(status);
}

}  // namespace

int runHostLoop(std::function<bool()> frame, std::function<int()> finish) {
  // Lives as long as the page: the loop runs after this call has handed control to the browser.
  auto* loop = new Loop{std::move(frame), std::move(finish)};
  // Frames at the browser's own pace (requestAnimationFrame); the call does not return to the caller.
  emscripten_set_main_loop_arg(&step, loop, 0, 1);
  return 0;
}

bool pageHost() { return true; }

}  // namespace sw::render
