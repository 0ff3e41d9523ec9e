#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "platform/browser/system_browser.h"
#include "platform/engine/log.h"

extern char** environ;

namespace sw::browser {

bool openInSystemBrowser(const std::string& url) {
  pid_t pid = 0;
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
  if (rc != 0) {
    log::warn("browser: cannot start xdg-open");
    return false;
  }
  // Reaped off the main thread: some desktops keep xdg-open running as long as the browser.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace sw::browser
