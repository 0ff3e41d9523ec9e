// Posting a JSON body to the analytics collector: curl on the desktop, nothing in the browser build (hits
// stay in the local log there).
#pragma once
#include <functional>
#include <string>

namespace sw::analytics {

// Posts body (application/json) to an http(s) address within timeoutMs; abort is asked now and then and ends
// the transfer when it returns true. False, with error set, when nothing was delivered.
bool postJson(const std::string& url, const std::string& body, long timeoutMs,
              const std::function<bool()>& abort, std::string& error);

}  // namespace sw::analytics
