/*
 * Posts one body per call through a libcurl opened at run time. The first postJson triggers load,
 * which fills a table of function pointers kept for later calls. A non-empty error in that table
 * makes later calls fail early with the same text, so loading is tried only once.
 */
#include <curl/curl.h>
#include <dlfcn.h>

#include <functional>
#include <mutex>
#include <string>
#include <type_traits>

#include "platform/analytics/http_post.h"

namespace sw::analytics {
namespace {

// libcurl is loaded by the first hit sent, not at the process's start: it brings some thirty libraries (TLS,
// Kerberos, LDAP, SSH) whose loading would delay every start, and a run without a collector never needs it.
struct Curl {
  // decltype takes the header's types without referring to the functions, so these members create
  // no link dependency on curl.
  decltype(&::curl_easy_init) easyInit = nullptr;
  decltype(&::curl_easy_setopt) easySetopt = nullptr;
  decltype(&::curl_easy_perform) easyPerform = nullptr;
  decltype(&::curl_easy_strerror) easyStrerror = nullptr;
  decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&::curl_slist_append) slistAppend = nullptr;
  decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
  std::string error;
};

// The soname of the ABI the header describes.
constexpr const char* kLibcurl = "libcurl.so.4";

Curl load() {
  Curl c;
  // Kept open for the life of the process.
  void* lib = dlopen(kLibcurl, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = dlerror();
    c.error = std::string("cannot load curl: ") + (why ? why : "unknown reason");
    return c;
  }
  // Keeps only the first missing name; an error still empty after the last resolve means that
  // every pointer is set.
  auto resolve = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
    if (!fn && c.error.empty()) c.error = std::string("curl has no ") + name;
  };
  resolve(c.easyInit, "curl_easy_init");
  resolve(c.easySetopt, "curl_easy_setopt");
  resolve(c.easyPerform, "curl_easy_perform");
  resolve(c.easyStrerror, "curl_easy_strerror");
  resolve(c.easyCleanup, "curl_easy_cleanup");
  resolve(c.slistAppend, "curl_slist_append");
  resolve(c.slistFreeAll, "curl_slist_free_all");
  return c;
}

const Curl& curl() {
  static std::once_flag once;
  static Curl loaded;
  std::call_once(once, [] { loaded = load(); });
  return loaded;
}

int abortWhenAsked(void* abort, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& f = *static_cast<const std::function<bool()>*>(abort);
  // A non-zero result makes curl end the transfer with an error; an empty function never aborts.
  return f && f() ? 1 : 0;
}

}  // namespace

bool postJson(const std::string& url, const std::string& body, long timeoutMs,
              const std::function<bool()>& abort, std::string& error) {
  const Curl& c = curl();
  if (!c.error.empty()) {
    error = c.error;
    return false;
  }
  CURL* handle = c.easyInit();
  if (!handle) {
    error = "curl cannot start";
    return false;
  }
  curl_slist* headers = c.slistAppend(nullptr, "Content-Type: application/json");
  c.easySetopt(handle, CURLOPT_URL, url.c_str());
  c.easySetopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  c.easySetopt(handle, CURLOPT_HTTPHEADER, headers);
  // curl keeps this pointer instead of copying the body, so body must live until the transfer
  // ends.
  c.easySetopt(handle, CURLOPT_POSTFIELDS, body.c_str());
  c.easySetopt(handle, CURLOPT_POSTFIELDSIZE, long(body.size()));
  c.easySetopt(handle, CURLOPT_TIMEOUT_MS, timeoutMs);
  c.easySetopt(handle, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  // The abort callback is called only while progress reporting is on, which is what 0 selects.
  c.easySetopt(handle, CURLOPT_NOPROGRESS, 0L);
  c.easySetopt(handle, CURLOPT_XFERINFOFUNCTION, &abortWhenAsked);
  c.easySetopt(handle, CURLOPT_XFERINFODATA, const_cast<std::function<bool()>*>(&abort));
  // Keeps curl from using signals for timeouts, which matters because the analytics sender posts
  // from its own thread.
  c.easySetopt(handle, CURLOPT_NOSIGNAL, 1L);
  CURLcode rc = c.easyPerform(handle);
  if (rc != CURLE_OK) error = c.easyStrerror(rc);
  // Freed only after the transfer, as curl does not copy the list.
  c.slistFreeAll(headers);
  c.easyCleanup(handle);
  return rc == CURLE_OK;
}

}  // namespace sw::analytics
