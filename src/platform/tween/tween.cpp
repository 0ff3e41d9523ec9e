/*
 * Runs a scene's animations. Handles change the state they share with the list and do nothing once
 * lock() finds none. In the Animations phase, advance takes each tween through its delay, begin,
 * the eased apply steps and complete. Killing sets a flag, and the entry leaves the list in the
 * sweep that ends advance, so callbacks can kill or add tweens during a pass. A finished tween
 * with autoKill off stays listed and can be restarted.
 */
#include "platform/tween/tween.h"

#include <algorithm>
#include <exception>

#include "platform/engine/log.h"

namespace sw::tween {

using detail::TweenState;

TweenHandle& TweenHandle::setEase(Ease ease) {
  if (auto s = lock()) s->ease = ease;
  return *this;
}
TweenHandle& TweenHandle::setDelay(float seconds) {
  // The delay is compared on every pass, so raising it on a running tween halts it until the
  // waited time catches up.
  if (auto s = lock()) s->delay = seconds < 0 ? 0 : seconds;
  return *this;
}
TweenHandle& TweenHandle::setId(std::string id) {
  if (auto s = lock()) s->id = std::move(id);
  return *this;
}
TweenHandle& TweenHandle::onComplete(std::function<void()> callback) {
  if (auto s = lock()) s->onComplete = std::move(callback);
  return *this;
}
TweenHandle& TweenHandle::setTarget(Node* node) {
  if (auto s = lock()) {
    s->target = Watch<Node>(node);
    // Tells a tween that never had a target from one whose target is gone; only the latter is
    // dropped by advance.
    s->hasTarget = node != nullptr;
  }
  return *this;
}
TweenHandle& TweenHandle::setAutoKill(bool autoKill) {
  if (auto s = lock()) s->autoKill = autoKill;
  return *this;
}
TweenHandle& TweenHandle::setLoops(int count, LoopMode mode) {
  if (auto s = lock()) {
    // Zero counts as one pass; a negative count repeats without end, because advance tests for
    // loops > 0.
    s->loops = count == 0 ? 1 : count;
    s->loopMode = mode;
  }
  return *this;
}
void TweenHandle::kill(bool complete) {
  auto s = lock();
  if (!s || s->killed) return;
  if (complete && !s->finished) {
    // A tween still in its delay has no start value yet, so it begins before jumping to the end.
    if (!s->begun) s->begin();
    s->apply(1);
    // Both flags are set before the callback, so a kill from inside it returns early.
    s->finished = true;
    s->killed = true;
    if (s->onComplete) s->onComplete();
    return;
  }
  s->killed = true;
}
void TweenHandle::restart() {
  if (auto s = lock()) {
    // A killed tween is about to leave the list, so it cannot be revived. Otherwise the delay is
    // waited again and begin runs anew.
    if (s->killed) return;
    s->begun = false;
    s->finished = false;
    s->completionPending = false;
    s->elapsed = 0;
    s->waited = 0;
    s->loopsDone = 0;
    s->paused = false;
  }
}
void TweenHandle::pause() {
  if (auto s = lock()) s->paused = true;
}
void TweenHandle::play() {
  if (auto s = lock()) s->paused = false;
}
bool TweenHandle::active() const {
  auto s = lock();
  return s && !s->killed && !s->finished;
}
bool TweenHandle::finished() const {
  auto s = lock();
  return s && s->finished;
}

Tweens::~Tweens() {
  // Ended with the scene: nothing completes.
  for (auto& t : tweens_) t->killed = true;
}

TweenHandle Tweens::add(const std::shared_ptr<TweenState>& t) {
  if (t->duration == 0 && t->delay == 0) {
    try {
      t->begin();
      t->begun = true;
      t->apply(1);
    } catch (const std::exception& e) {
      log::error("animation failed: ", e.what());
      t->killed = true;
    }
    t->finished = true;
    // The value is applied at once, but completion waits for the next advance, so an onComplete
    // set on the returned handle is still called.
    t->completionPending = true;
  }
  tweens_.push_back(t);
  return TweenHandle(t);
}

int Tweens::kill(const std::string& id, bool complete) {
  int n = 0;
  // Walks a copy, because completion callbacks may add tweens and reallocate the list.
  for (auto& t : std::vector(tweens_)) {
    if (t->killed || t->id != id) continue;
    TweenHandle(t).kill(complete);
    ++n;
  }
  return n;
}

int Tweens::killTarget(const Node* node, bool complete) {
  int n = 0;
  for (auto& t : std::vector(tweens_)) {
    if (t->killed || !t->hasTarget || t->target.get() != node) continue;
    TweenHandle(t).kill(complete);
    ++n;
  }
  return n;
}

void Tweens::killAll() {
  for (auto& t : tweens_) t->killed = true;
}

std::vector<Tweens::Running> Tweens::running() const {
  std::vector<Running> out;
  for (auto& t : tweens_) {
    if (t->killed || t->finished) continue;
    out.push_back(
        {t->id, t->hasTarget ? t->target.get() : nullptr, t->duration, t->delay, t->elapsed, t->paused});
  }
  return out;
}

size_t Tweens::activeCount() const {
  return size_t(
      std::count_if(tweens_.begin(), tweens_.end(), [](auto& t) { return !t->killed && !t->finished; }));
}

bool Tweens::isTweening(const std::string& id) const {
  return std::any_of(tweens_.begin(), tweens_.end(),
                     [&](auto& t) { return !t->killed && !t->finished && t->id == id; });
}

void Tweens::onPhase(FramePhase phase, float dt) {
  if (phase == FramePhase::Animations) advance(dt);
}

void Tweens::complete(TweenState& t) {
  t.finished = true;
  t.completionPending = false;
  if (t.autoKill) t.killed = true;
  if (t.onComplete) {
    // Runs a copy, since the callback may replace onComplete through a handle. The flags are
    // already set, so a restart from the callback is not overwritten.
    auto cb = t.onComplete;
    cb();
  }
}

void Tweens::advance(float dt) {
  // Animations made during this pass start advancing next frame; later ones write last.
  size_t n = tweens_.size();
  for (size_t i = 0; i < n; ++i) {
    // The index and the shared pointer stay valid when a callback grows the list.
    auto t = tweens_[i];
    if (t->killed || t->paused) continue;
    if (t->hasTarget && !t->target.get()) {
      t->killed = true;
      continue;
    }
    try {
      if (t->completionPending) {
        complete(*t);
        continue;
      }
      if (t->finished) continue;
      float left = dt;
      if (t->waited < t->delay) {
        t->waited += left;
        if (t->waited < t->delay) continue;
        // Time beyond the delay goes into the animation: delay 0.5, waited 0.49 and dt 0.02 leave
        // 0.01.
        left = t->waited - t->delay;
      }
      if (!t->begun) {
        t->begin();
        t->begun = true;
      }
      t->elapsed += left;
      while (true) {
        if (t->duration <= 0 || t->elapsed >= t->duration) {
          int ended = ++t->loopsDone;
          // An even number of yoyo passes ends at the start value.
          bool endedBackwards = t->loopMode == LoopMode::Yoyo && ended % 2 == 0;
          if (t->loops > 0 && ended >= t->loops) {
            t->apply(endedBackwards ? 0.0f : 1.0f);
            complete(*t);
            break;
          }
          // Without a length, one loop is counted per frame; otherwise an endless tween would
          // never leave this while.
          if (t->duration <= 0) {
            t->elapsed = 0;
            break;
          }
          // Keeps the excess: with duration 1, elapsed 1.2 goes on at 0.2 of the next pass, or at
          // 0.8 if that pass runs backwards.
          t->elapsed -= t->duration;
          continue;
        }
        float p = t->elapsed / t->duration;
        bool backwards = t->loopMode == LoopMode::Yoyo && (t->loopsDone % 2 == 1);
        t->apply(evaluateEase(t->ease, backwards ? 1 - p : p));
        break;
      }
    } catch (const std::exception& e) {
      // A throwing getter, setter or callback ends its own tween, and the pass goes on with the
      // others.
      log::error("animation ", t->id, " failed: ", e.what());
      t->killed = true;
    }
  }
  tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](auto& t) { return t->killed; }),
                tweens_.end());
}

}  // namespace sw::tween
