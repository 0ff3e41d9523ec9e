#include "platform/analytics/http_post.h"

namespace sw::analytics {

// A page posting to a collector of another origin would need that collector's consent (CORS) and the
// family's; the browser build keeps its hits in the local log, as the desktop does without a collector.
bool postJson(const std::string&, const std::string&, long, const std::function<bool()>&,
              std::string& error) {
  error = "the browser build keeps analytics local";
  return false;
}

}  // namespace sw::analytics
