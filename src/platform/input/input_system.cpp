/*
 * Collects device input between frames and hands it out in step with the engine's phases. Pointer
 * changes wait in a queue until the Events phase delivers them to the listeners, while keys,
 * screen size and acceleration take effect at once. The AfterFrame phase settles whether a back
 * press has somewhere to go and tells the browser when that changes. Nothing here takes a lock, so
 * the feeding calls and the phases belong on one thread.
 */
#include "platform/input/input_system.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "platform/engine/layout_version.h"
#include "platform/engine/log.h"
#include "platform/input/browser_back.h"

namespace sw::input {

namespace {
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
// Shake frequency in hertz: a quick back-and-forth like a hand shaking a phone.
constexpr float kShakeHz = 8.0f;
}  // namespace

InputSystem::InputSystem() = default;
InputSystem::~InputSystem() = default;

InputSystem& InputSystem::of(Engine& engine) {
  if (auto* s = engine.system<InputSystem>()) return *s;
  return *engine.addSystem(std::make_unique<InputSystem>());
}

void InputSystem::pointerDown(int id, float x, float y) { push(PointerAction::Down, id, x, y); }
void InputSystem::pointerMove(int id, float x, float y) { push(PointerAction::Move, id, x, y); }
void InputSystem::pointerUp(int id, float x, float y) { push(PointerAction::Up, id, x, y); }

void InputSystem::wheel(float /*dx*/, float /*dy*/) { ++activity_; }

void InputSystem::push(PointerAction action, int id, float x, float y) {
  ++activity_;
  // The activity count has already grown, so a rejected event still wakes a resting page.
  if (!std::isfinite(x) || !std::isfinite(y)) {
    log::warn("input: pointer event with a non-finite position ignored");
    return;
  }
  queue_.push_back({action, id, {x, y}});
}

void InputSystem::setScreenSize(int width, int height) {
  // Canvas sizes follow the screen.
  layoutChanged();
  if (width <= 0 || height <= 0) {
    log::warn("input: screen size ", width, "x", height, " ignored");
    return;
  }
  width_ = width;
  height_ = height;
}

void InputSystem::setAcceleration(float x, float y, float z) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
  base_ = {x, y, z};
}

// Computed afresh from the base reading, so releasing a key undoes its tilt and opposite arrows
// cancel. Lying flat with "right" held reads (0.5, 0, -1).
Vec3 InputSystem::acceleration() const {
  Vec3 a = base_;
  if (keyHeld("left")) a.x -= kKeyTilt;
  if (keyHeld("right")) a.x += kKeyTilt;
  if (keyHeld("up")) a.y += kKeyTilt;
  if (keyHeld("down")) a.y -= kKeyTilt;
  // The shake key starts the clock at 0.25 / 8 = 0.03125 s, where the sine is 1, so a reading
  // before the clock advances gets the full 1.5 g.
  if (shakeLeft_ > 0) a.x += kShakeAmplitude * std::sin(2 * kPi * kShakeHz * shakeClock_);
  return a;
}

bool InputSystem::isBackKey(std::string_view name) {
  std::string key = lower(name);
  return key == "escape" || key == "ac back";
}

int InputSystem::takeBackPresses() {
  int n = backPresses_;
  backPresses_ = 0;
  return n;
}

void InputSystem::keyDown(std::string_view name) {
  ++activity_;
  std::string key = lower(name);
  // A key still in keys_ is being held, so a repeated keyDown neither counts another back press
  // nor restarts the shake. Both tests must therefore come before the insert below.
  if (isBackKey(key) && !keys_.count(key)) ++backPresses_;
  if (key == kShakeKey && !keys_.count(key)) {
    shakeLeft_ = kShakeTime;
    // A quarter period in, so the first reading after the press already swings.
    shakeClock_ = 0.25f / kShakeHz;
  }
  keys_.insert(std::move(key));
}

void InputSystem::keyUp(std::string_view name) {
  auto it = keys_.find(lower(name));
  if (it != keys_.end()) keys_.erase(it);
}

// Compares the name as given: keys_ holds lower-case names, so callers must pass one.
bool InputSystem::keyHeld(std::string_view name) const { return keys_.find(name) != keys_.end(); }

void InputSystem::addListener(PointerListener* listener) {
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void InputSystem::removeListener(PointerListener* listener) { std::erase(listeners_, listener); }

void InputSystem::deliver(const PointerEvent& event) {
  // Position and pressed state change before the listeners run, so on the last pointer's Up they
  // already see pointerPressed() as false.
  pointerPosition_ = event.position;
  if (event.action == PointerAction::Down) down_.insert(event.id);
  if (event.action == PointerAction::Up) down_.erase(event.id);
  // A listener may remove itself while handling.
  auto listeners = listeners_;
  // Walks the copy but checks the live list, so a listener removed by an earlier one is skipped,
  // and one added meanwhile starts with the next event.
  for (PointerListener* l : listeners)
    if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) l->onPointerEvent(event);
}

void InputSystem::onPhase(FramePhase phase, float dt) {
  if (phase == FramePhase::AfterFrame) {
    // Reading the flag also clears it, so one frame without backTargetShown() turns the answer to
    // false.
    const bool somewhere = std::exchange(backShownThisFrame_, false);
    if (somewhere != backGoesSomewhere_) {
      backGoesSomewhere_ = somewhere;
      tellBrowserWhetherBackGoesSomewhere(somewhere);
    }
    return;
  }
  if (phase != FramePhase::Events) return;
  if (shakeLeft_ > 0) {
    shakeLeft_ -= dt;
    shakeClock_ += dt;
  }
  std::vector<PointerEvent> events;
  // Events pushed by a listener during delivery land in the emptied queue and wait for the next
  // Events phase.
  events.swap(queue_);
  for (const auto& e : events) deliver(e);
}

}  // namespace sw::input
