// The page of the browser build: its animation frames, and what it is told of the run (storywallPage in
// src/app/web/shell.html). Browser build only (page_frames_web.cpp).
#pragma once

namespace sw::browser {

// Calls step(arg) at every animation frame of the page (the browser's own pace) until stopAnimationFrames().
// Hands control to the browser: the call does not come back to its caller, whose locals stay where they are
// but are never used again, so step and arg must not refer to them.
void runAnimationFrames(void (*step)(void* arg), void* arg);
// No step after the current one.
void stopAnimationFrames();
// The page times its start by this (the browser shows the canvas once the frame that calls it returns).
void tellFirstFrameShown();
// The run has ended with this exit status.
void tellRunFinished(int status);

}  // namespace sw::browser
