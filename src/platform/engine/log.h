// The engine log: levelled lines to stderr, an optional file, and any number of listeners (tests, QA).
#pragma once
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace sw::log {

enum class Level { Debug = 0, Info = 1, Warn = 2, Error = 3 };

using Listener = std::function<void(Level, std::string_view)>;

void write(Level level, std::string_view message);
// Lines below this level are dropped (default Info).
void setMinLevel(Level level);
void setStderr(bool enabled);
// Also appends every line to this file; an empty path closes it. Returns false when it cannot be opened.
bool setFile(const std::string& path);
// Returns an id for removeListener.
int addListener(Listener listener);
void removeListener(int id);
const char* levelName(Level level);

template <class... Args>
std::string concat(const Args&... args) {
  std::ostringstream out;
  (out << ... << args);
  return out.str();
}
template <class... Args>
void debug(const Args&... args) {
  write(Level::Debug, concat(args...));
}
template <class... Args>
void info(const Args&... args) {
  write(Level::Info, concat(args...));
}
template <class... Args>
void warn(const Args&... args) {
  write(Level::Warn, concat(args...));
}
template <class... Args>
void error(const Args&... args) {
  write(Level::Error, concat(args...));
}

// Collects the lines written while it lives; for tests.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  const std::string& text() const { return text_; }
  bool contains(std::string_view part) const { return text_.find(part) != std::string::npos; }
  void clear() { text_.clear(); }

 private:
  int id_;
  std::string text_;
};

}  // namespace sw::log
