// Hands an address already checked by openUrl to the platform's browser: xdg-open on the desktop, a new tab
// of the page's own browser on the web.
#pragma once
#include <string>

namespace sw::browser {

bool openInSystemBrowser(const std::string& url);

}  // namespace sw::browser
