#include "platform/input/browser_back.h"

namespace sw::input {

// A window has no back button of a browser around it; Escape reaches the application as its back key.
void tellBrowserWhetherBackGoesSomewhere(bool /*somewhere*/) {}

}  // namespace sw::input
