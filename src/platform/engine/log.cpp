/*
 * Sends each message to the registered listeners, then, if its level is high enough, to stderr and
 * an optional file. All of it shares one state, created on first use, and each function that
 * touches that state takes its lock.
 */
#include "platform/engine/log.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace sw::log {
namespace {
// Worker threads (camera grabs, target preparation, the analytics sender) log too: one lock guards the
// level, the outputs and the listeners. Recursive, so a listener may log.
struct State {
  std::recursive_mutex lock;
  Level minLevel = Level::Info;
  bool toStderr = true;
  std::FILE* file = nullptr;
  std::map<int, Listener> listeners;
  int nextId = 1;
};
State& state() {
  static State s;
  return s;
}
}  // namespace

const char* levelName(Level level) {
  switch (level) {
    case Level::Debug:
      return "debug";
    case Level::Info:
      return "info";
    case Level::Warn:
      return "warn";
    case Level::Error:
      return "error";
  }
  return "?";
}

void write(Level level, std::string_view message) {
  State& s = state();
  std::lock_guard guard(s.lock);
  // Listeners run before the level check, so they also get what stderr and the file drop: at the
  // default Info, a Debug line still reaches a Capture.
  for (auto& [id, l] : s.listeners) l(level, message);
  if (level < s.minLevel) return;
  // A string_view need not end in a zero byte, so its length is passed as the precision.
  if (s.toStderr) std::fprintf(stderr, "[%s] %.*s\n", levelName(level), int(message.size()), message.data());
  if (s.file) {
    std::fprintf(s.file, "[%s] %.*s\n", levelName(level), int(message.size()), message.data());
    // Flushed per line, so lines already written survive a crash of the process.
    std::fflush(s.file);
  }
}

void setMinLevel(Level level) {
  std::lock_guard guard(state().lock);
  state().minLevel = level;
}
void setStderr(bool enabled) {
  std::lock_guard guard(state().lock);
  state().toStderr = enabled;
}

bool setFile(const std::string& path) {
  State& s = state();
  std::lock_guard guard(s.lock);
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
  if (path.empty()) return true;
  s.file = std::fopen(path.c_str(), "w");
  return s.file != nullptr;
}

int addListener(Listener listener) {
  State& s = state();
  std::lock_guard guard(s.lock);
  // Ids count up and are not reused, so an old id can't remove a newer listener.
  int id = s.nextId++;
  s.listeners[id] = std::move(listener);
  return id;
}

void removeListener(int id) {
  std::lock_guard guard(state().lock);
  state().listeners.erase(id);
}

Capture::Capture() {
  // The listener keeps a pointer to this object, so the destructor has to unregister it.
  id_ = addListener([this](Level level, std::string_view msg) {
    text_ += levelName(level);
    text_ += ": ";
    text_.append(msg);
    text_ += '\n';
  });
}
Capture::~Capture() { removeListener(id_); }

}  // namespace sw::log
