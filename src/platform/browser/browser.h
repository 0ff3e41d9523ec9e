// Opening a web address in the system browser: only http and https addresses, handed to xdg-open as one
// argument (never through a shell); anything else is refused with a log line.
#pragma once
#include <functional>
#include <string>

namespace sw::browser {

// The one rule for web addresses of the application (the browser's links, the analytics collector, the
// content validator): http or https in any case, a host, no spaces or control characters.
bool isOpenable(const std::string& url);
// True when the address was handed to the opener.
bool openUrl(const std::string& url);
// Replaces how addresses are opened (headless runs record them instead of starting a browser); none restores
// xdg-open.
void setOpener(std::function<bool(const std::string&)> opener);

}  // namespace sw::browser
