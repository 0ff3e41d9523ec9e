#include <emscripten.h>

#include "platform/browser/system_browser.h"
#include "platform/engine/log.h"

namespace sw::browser {
namespace {

// A new tab without a handle back to the page (noopener); only http(s) addresses reach here, and the page
// checks the scheme once more before it opens anything.
EM_JS(int, openInNewTab, (const char* url), {
  var address = UTF8ToString(url);
  var scheme = address.substring(0, address.indexOf(":") + 1).toLowerCase();
  if (scheme != "http:" && scheme != "https:") return 0;
  var tab = window.open(address, "_blank", "noopener,noreferrer");
  return tab == null ? 2 : 1;
});

}  // namespace

bool openInSystemBrowser(const std::string& url) {
  int rc = openInNewTab(url.c_str());
  // With noopener the browser returns no handle, even when the tab did open; only a refused scheme fails.
  if (rc == 0) log::warn("browser: the page refused to open ", url);
  return rc != 0;
}

}  // namespace sw::browser
