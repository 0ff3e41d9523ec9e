// Value animations: getter/setter tweens of floats, vectors, rotations and colours with ease, delay, id,
// loops, completion callback and auto-kill, advanced once per frame by the scene's animation manager.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/node.h"
#include "platform/engine/scene.h"
#include "platform/tween/ease.h"

namespace sw::tween {

enum class LoopMode { Restart, Yoyo };

namespace detail {
struct TweenState {
  virtual ~TweenState() = default;
  // Reads the start value (when the delay ends).
  virtual void begin() = 0;
  // Writes the value at eased progress e (0..1, may overshoot).
  virtual void apply(float e) = 0;
  float duration = 0;
  float delay = 0;
  float elapsed = 0;  // time since the delay ended, within the current loop
  float waited = 0;   // delay time spent so far
  Ease ease = kDefaultEase;
  std::string id;
  std::function<void()> onComplete;
  Watch<Node> target;
  bool hasTarget = false;
  bool autoKill = true;
  int loops = 1;  // -1: for ever
  int loopsDone = 0;
  LoopMode loopMode = LoopMode::Restart;
  bool begun = false;
  bool finished = false;  // reached its end value
  bool killed = false;
  bool completionPending = false;
  bool paused = false;
};

template <class T>
struct TypedTween : TweenState {
  std::function<T()> get;
  std::function<void(T)> set;
  T from{};
  T to{};
  void begin() override { from = get(); }
  // The end value exactly at the end, whatever the rounding of the interpolation.
  void apply(float e) override { set(e == 1.0f ? to : lerp(from, to, e)); }
};

struct TweenAwaiter;
}  // namespace detail

// A reference to an animation; every call is ignored once the animation has ended.
class TweenHandle {
 public:
  TweenHandle() = default;
  explicit TweenHandle(std::weak_ptr<detail::TweenState> s) : state_(std::move(s)) {}
  TweenHandle& setEase(Ease ease);
  TweenHandle& setDelay(float seconds);
  TweenHandle& setId(std::string id);
  TweenHandle& onComplete(std::function<void()> callback);
  // The node the animation drives: when it is freed, the animation is killed without touching it.
  TweenHandle& setTarget(Node* node);
  // Off: the animation stays (paused at its end) after completing, and can be restarted.
  TweenHandle& setAutoKill(bool autoKill);
  // count -1 loops for ever; the completion callback runs after the last loop.
  TweenHandle& setLoops(int count, LoopMode mode = LoopMode::Restart);
  // Stops the animation; with complete, it first jumps to its end value and runs its callback.
  void kill(bool complete = false);
  void restart();
  void pause();
  void play();
  bool active() const;
  bool finished() const;

 private:
  friend struct detail::TweenAwaiter;
  std::shared_ptr<detail::TweenState> lock() const { return state_.lock(); }
  std::weak_ptr<detail::TweenState> state_;
};

namespace detail {
struct TweenAwaiter {
  explicit TweenAwaiter(const TweenHandle& h) : state(h.lock()) {}
  std::shared_ptr<TweenState> state;
  bool await_ready() const noexcept { return !state || state->finished || state->killed; }
  void await_suspend(std::coroutine_handle<sw::detail::RoutinePromise> h) const {
    auto s = state;
    sw::detail::WaitAwaiter wait{sw::detail::WaitKind::Until, 0, [s] { return s->finished || s->killed; }};
    wait.await_suspend(h);
  }
  // Whether it reached its end value (an animation already dropped counts as ended there).
  bool await_resume() const noexcept { return !state || state->finished; }
};
}  // namespace detail

// A routine waits for an animation: `bool completed = co_await anim::moveTo(...);` goes on in the routine
// phase after it reached its end (true) or was killed (false, also when its target node was destroyed).
// An animation that loops for ever never ends.
inline detail::TweenAwaiter operator co_await(const TweenHandle& handle) {
  return detail::TweenAwaiter(handle);
}

class Tweens : public SceneService {
 public:
  explicit Tweens(Scene& /*scene*/) {}
  ~Tweens() override;

  // Animates from the getter's value (read when the delay ends) to end over duration seconds.
  // A duration of 0 with no delay writes the end value inside this call; its callback comes next frame.
  // (So a zero-duration animation takes its delay here: a later setDelay cannot undo the write.)
  template <class T>
  TweenHandle to(std::function<T()> getter, std::function<void(T)> setter, T end, float duration,
                 float delay = 0) {
    auto t = std::make_shared<detail::TypedTween<T>>();
    t->get = std::move(getter);
    t->set = std::move(setter);
    t->to = end;
    t->duration = duration < 0 ? 0 : duration;
    t->delay = delay < 0 ? 0 : delay;
    return add(std::move(t));
  }

  // Kills every animation with that id (without completing them unless asked); returns how many.
  int kill(const std::string& id, bool complete = false);
  int killTarget(const Node* node, bool complete = false);
  void killAll();
  size_t activeCount() const;
  bool isTweening(const std::string& id) const;
  // The animations that are running (not ended, killed or paused at their end), in creation order.
  struct Running {
    std::string id;
    // The node it drives, when it was given one (and that node still exists).
    Node* target = nullptr;
    float duration = 0;
    float delay = 0;
    float elapsed = 0;
    bool paused = false;
  };
  std::vector<Running> running() const;

  void onPhase(FramePhase phase, float dt) override;
  void advance(float dt);

 private:
  TweenHandle add(const std::shared_ptr<detail::TweenState>& t);
  void complete(detail::TweenState& t);
  std::vector<std::shared_ptr<detail::TweenState>> tweens_;
};

// The animation manager of the scene a node or component belongs to.
inline Tweens& tweens(Scene& scene) { return scene.service<Tweens>(); }

}  // namespace sw::tween

namespace sw {
// Value animations are used everywhere without their folder's name.
using tween::LoopMode;
using tween::TweenHandle;
using tween::Tweens;
using tween::tweens;
}  // namespace sw
