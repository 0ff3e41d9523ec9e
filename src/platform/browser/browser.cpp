/*
 * Decides whether a text is an openable web address and passes it on. openUrl runs isOpenable
 * first, so neither the opener set by setOpener nor the system browser receives an address that
 * failed the check.
 */
#include "platform/browser/browser.h"

#include <cctype>

#include "platform/browser/system_browser.h"
#include "platform/engine/log.h"

namespace sw::browser {
namespace {

std::function<bool(const std::string&)>& opener() {
  static std::function<bool(const std::string&)> o;
  return o;
}

}  // namespace

bool isOpenable(const std::string& url) {
  std::string lower;
  for (char c : url.substr(0, 8)) lower += char(std::tolower(static_cast<unsigned char>(c)));
  bool scheme = lower.rfind("https://", 0) == 0 || lower.rfind("http://", 0) == 0;
  if (!scheme) return false;
  size_t hostStart = lower.rfind("https://", 0) == 0 ? 8 : 7;
  // A host must follow the scheme.
  size_t hostEnd = url.find_first_of("/?#", hostStart);
  if (hostEnd == std::string::npos) hostEnd = url.size();
  if (hostEnd == hostStart || url[hostStart] == ':' || url[hostStart] == '@') return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) < 0x21 || c == 0x7f) return false;  // no spaces or control characters
  return true;
}

bool openUrl(const std::string& url) {
  if (!isOpenable(url)) {
    log::warn("browser: refused to open \"", url, "\" (only http and https addresses)");
    return false;
  }
  log::info("browser: opening ", url);
  if (opener()) return opener()(url);
  return openInSystemBrowser(url);
}

void setOpener(std::function<bool(const std::string&)> o) { opener() = std::move(o); }

}  // namespace sw::browser
