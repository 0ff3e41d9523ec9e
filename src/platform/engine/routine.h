// Routines: C++20 coroutines that wait for the next frame, for game seconds, for a condition, for another
// routine or for a pending value (a content load, an animation), resumed by their scene in the routine
// phase of the frame; handles cancel them.
#pragma once
#include <coroutine>
#include <functional>
#include <memory>

namespace sw {

class Routine;

namespace detail {
enum class WaitKind { None, NextFrame, Seconds, Until, Routine };
struct RoutinePromise {
  WaitKind wait = WaitKind::None;
  double seconds = 0;
  std::function<bool()> until;
  // The routine awaited (WaitKind::Routine), started by the scene when this one suspends.
  std::coroutine_handle<RoutinePromise> child;
  ~RoutinePromise() {
    if (child) child.destroy();
  }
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

  // A routine awaits another one: `co_await fadeIn();` starts it (with the same owner) and goes on when
  // it has ended. Cancelling the outer routine ends the inner one too.
  auto operator co_await() && noexcept;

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

namespace detail {
// Waits for a routine of this one's, started with operator co_await above.
struct RoutineAwaiter {
  std::coroutine_handle<RoutinePromise> child;
  bool await_ready() const noexcept { return !child; }
  void await_suspend(std::coroutine_handle<RoutinePromise> h) noexcept {
    h.promise().wait = WaitKind::Routine;
    h.promise().child = child;
    child = {};
  }
  void await_resume() const noexcept {}
};
}  // namespace detail

inline auto Routine::operator co_await() && noexcept { return detail::RoutineAwaiter{release()}; }

struct RoutineState;

// Cancels a running routine; a handle that is empty or whose routine has ended is ignored.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::weak_ptr<RoutineState> s) : state_(std::move(s)) {}
  void cancel();
  bool running() const;
  bool empty() const { return state_.expired() && !running(); }
  // A routine waits for one that is already running: `co_await handle;` goes on once it has ended.
  detail::WaitAwaiter operator co_await() const {
    RoutineHandle self = *this;
    return waitUntil([self] { return !self.running(); });
  }

 private:
  std::weak_ptr<RoutineState> state_;
};

}  // namespace sw
