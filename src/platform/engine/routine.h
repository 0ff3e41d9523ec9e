// Routines: C++20 coroutines that wait for the next frame, for game seconds or for a condition, resumed
// by their scene in the routine phase of the frame; handles cancel them.
#pragma once
#include <coroutine>
#include <functional>
#include <memory>

namespace sw {

class Routine;

namespace detail {
enum class WaitKind { None, NextFrame, Seconds, Until };
struct RoutinePromise {
  WaitKind wait = WaitKind::None;
  double seconds = 0;
  std::function<bool()> until;
  Routine get_return_object();
  std::suspend_always initial_suspend() noexcept { return {}; }
  std::suspend_always final_suspend() noexcept { return {}; }
  void return_void() {}
  void unhandled_exception();
};
}  // namespace detail

// The return type of a routine function: `Routine blink() { co_await nextFrame(); ... }`.
class Routine {
 public:
  using promise_type = detail::RoutinePromise;
  using Handle = std::coroutine_handle<promise_type>;
  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();
  Handle release() {
    Handle h = handle_;
    handle_ = {};
    return h;
  }

 private:
  Handle handle_;
};

namespace detail {
struct WaitAwaiter {
  WaitKind kind;
  double seconds = 0;
  std::function<bool()> until;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<RoutinePromise> h) {
    h.promise().wait = kind;
    h.promise().seconds = seconds;
    h.promise().until = std::move(until);
  }
  void await_resume() const noexcept {}
};
}  // namespace detail

// Waits until the next frame's routine phase.
inline detail::WaitAwaiter nextFrame() { return {detail::WaitKind::NextFrame}; }
// Waits until this many seconds of game time have passed; at the earliest the next frame, also for 0.
inline detail::WaitAwaiter waitSeconds(double seconds) { return {detail::WaitKind::Seconds, seconds}; }
// Waits until the condition holds, checked once per frame from the next frame on.
inline detail::WaitAwaiter waitUntil(std::function<bool()> condition) {
  return {detail::WaitKind::Until, 0, std::move(condition)};
}

struct RoutineState;

// Cancels a running routine; a handle that is empty or whose routine has ended is ignored.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::weak_ptr<RoutineState> s) : state_(std::move(s)) {}
  void cancel();
  bool running() const;
  bool empty() const { return state_.expired() && !running(); }

 private:
  std::weak_ptr<RoutineState> state_;
};

}  // namespace sw
