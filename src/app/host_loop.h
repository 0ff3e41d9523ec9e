// How the host's frames are driven: its own loop on the desktop; the browser's animation frames in the web
// build, where a page must hand control back to the browser after every frame. Either way the loop owns the
// host and destroys it once finish() has returned.
#pragma once
#include <memory>

#include "app/host.h"

namespace sw::app {

// Calls host->frame() until it returns false, then host->finish(), whose value is the run's exit status, then
// destroys the host. On the desktop this returns that status. In the browser it returns 0 at once (control
// goes to the browser) and the status goes to the page (storywallPage.finished) after the host is destroyed.
int runHostLoop(std::unique_ptr<Host> host);

// True in the browser build: there is no off-screen surface, so a headless run (the deterministic clock)
// draws on the page's canvas, and the frames must not wait (the browser paces them).
bool pageHost();

}  // namespace sw::app
