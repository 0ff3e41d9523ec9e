/*
 * Covers who frees a coroutine: Routine and RoutineState each destroy the one they hold, while a
 * RoutineHandle watches its state weakly. Cancelling just sets a flag that the scene reads later,
 * so the coroutine's frame still exists when cancel returns.
 */
#include "platform/engine/routine.h"

#include <exception>

#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace sw {

Routine detail::RoutinePromise::get_return_object() {
  return Routine(std::coroutine_handle<RoutinePromise>::from_promise(*this));
}

// Nothing is rethrown, so the coroutine goes on to its final suspend point and counts as done.
void detail::RoutinePromise::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    log::error("routine ended by an exception: ", e.what());
  } catch (...) {
    log::error("routine ended by an unknown exception");
  }
}

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (handle_) handle_.destroy();
    handle_ = o.handle_;
    o.handle_ = {};
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

RoutineState::~RoutineState() {
  if (handle) handle.destroy();
}

void RoutineHandle::cancel() {
  if (auto s = state_.lock()) s->cancelled = true;
}

bool RoutineHandle::running() const {
  auto s = state_.lock();
  return s && !s->cancelled && !s->done;
}

}  // namespace sw
