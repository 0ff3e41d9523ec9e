#include <emscripten.h>

#include "platform/browser/page_frames.h"

namespace sw::browser {
namespace {

EM_JS(void, reportFirstFrame, (), {
  if (typeof storywallPage != "undefined" && storywallPage.firstFrameDrawn) storywallPage.firstFrameDrawn();
});

EM_JS(void, reportStatus, (int status), {
  if (typeof storywallPage != "undefined" && storywallPage.finished) storywallPage.finished(status);
});

}  // namespace

void runAnimationFrames(void (*step)(void* arg), void* arg) {
  // Frames at the browser's own pace (requestAnimationFrame); the call does not return to the caller.
  emscripten_set_main_loop_arg(step, arg, 0, 1);
}

void stopAnimationFrames() { emscripten_cancel_main_loop(); }

void tellFirstFrameShown() { reportFirstFrame(); }

void tellRunFinished(int status) { reportStatus(status); }

}  // namespace sw::browser
