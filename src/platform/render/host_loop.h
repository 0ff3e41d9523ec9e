// How the host's frames are driven: its own loop on the desktop; the browser's animation frames in the web
// build, where a page must hand control back to the browser after every frame.
#pragma once
#include <functional>

namespace sw::render {

// Calls frame() until it returns false, then finish(), whose value is the run's exit status. On the desktop
// this returns that status. In the browser it returns at once to the browser (the caller's locals stay alive:
// the call does not come back) and the status goes to the page (storywallPage.finished).
int runHostLoop(std::function<bool()> frame, std::function<int()> finish);

// True in the browser build: there is no off-screen surface, so a headless run (the deterministic clock)
// draws on the page's canvas, and the frames must not wait (the browser paces them).
bool pageHost();

}  // namespace sw::render
