// Pending values: a result that arrives on a later frame (a content load...), which a routine can await.
#pragma once
#include <memory>
#include <utility>

#include "platform/engine/routine.h"

namespace sw {

// Copies share one result: the producer keeps a copy and resolves it, the routine awaits another:
// `std::string text = co_await tools->awaitJson("json/titles.json");`.
template <class T>
class Pending {
 public:
  Pending() : state_(std::make_shared<State>()) {}
  // The first result wins; later ones are ignored.
  void resolve(T value) const {
    if (state_->done) return;
    state_->value = std::move(value);
    state_->done = true;
  }
  bool done() const { return state_->done; }
  const T& value() const { return state_->value; }

  // Awaiting: goes on in the routine phase of a frame after the result arrived (at once when it is there).
  bool await_ready() const noexcept { return state_->done; }
  void await_suspend(std::coroutine_handle<detail::RoutinePromise> h) const {
    auto s = state_;
    detail::WaitAwaiter wait{detail::WaitKind::Until, 0, [s] { return s->done; }};
    wait.await_suspend(h);
  }
  T await_resume() const { return state_->value; }

 private:
  struct State {
    bool done = false;
    T value{};
  };
  std::shared_ptr<State> state_;
};

}  // namespace sw
