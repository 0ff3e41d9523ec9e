// Device input of the frame: pointers (mouse, touch, scripts), screen size, keys and the accelerometer.
// The host feeds it between frames; pointer events reach their listeners in the events phase.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/math.h"

namespace sw::input {

enum class PointerAction { Down, Move, Up };

// One pointer change in screen pixels: origin at the top-left corner, y down.
struct PointerEvent {
  PointerAction action = PointerAction::Down;
  int id = 0;
  Vec2 position;
};

// Receives the pointer events of a frame, in the order they were fed (the UI router is one).
class PointerListener {
 public:
  virtual ~PointerListener() = default;
  virtual void onPointerEvent(const PointerEvent& event) = 0;
};

class InputSystem : public System {
 public:
  // The accelerometer of a phone lying flat on its back, in g.
  static constexpr Vec3 kLyingFlat{0, 0, -1};
  // Tilt that a held arrow key adds along its axis, in g.
  static constexpr float kKeyTilt = 0.5f;
  // Length of the shake started by the shake key, in seconds, and its swing in g.
  static constexpr float kShakeTime = 0.5f;
  static constexpr float kShakeAmplitude = 1.5f;

  InputSystem();
  ~InputSystem() override;

  // The engine's input system, made and added on first use.
  static InputSystem& of(Engine& engine);

  // Pointer changes in screen pixels; they are routed in the next events phase.
  void pointerDown(int id, float x, float y);
  void pointerMove(int id, float x, float y);
  void pointerUp(int id, float x, float y);

  // The drawable size in pixels (default 540 x 960, portrait).
  void setScreenSize(int width, int height);
  int screenWidth() const { return width_; }
  int screenHeight() const { return height_; }

  // Latest position of the pointer, as seen by the event being routed (screen pixels).
  Vec2 pointerPosition() const { return pointerPosition_; }
  // Whether any pointer is down.
  bool pointerPressed() const { return !down_.empty(); }
  size_t pointersDown() const { return down_.size(); }

  // Base reading of the accelerometer in g (a device sensor or a script); keys tilt and shake on top.
  void setAcceleration(float x, float y, float z);
  void setAcceleration(Vec3 g) { setAcceleration(g.x, g.y, g.z); }
  Vec3 acceleration() const;

  // Keys by lower-case name ("left", "right", "up", "down", "s"...). The arrows tilt the phone,
  // the shake key shakes it.
  void keyDown(std::string_view name);
  void keyUp(std::string_view name);
  bool keyHeld(std::string_view name) const;
  static constexpr std::string_view kShakeKey = "s";
  // The back keys: Escape on a desktop and the phone's back key (SDL's "AC Back", which a browser's
  // BrowserBack key also gives).
  static bool isBackKey(std::string_view name);
  // Back-key presses since the last call (each press counted once).
  int takeBackPresses();
  // Said every frame by a page whose back key would press something now (a shown back or close button).
  // Once the frame's steps are done it becomes backGoesSomewhere(), and a change is told to the browser page,
  // whose own back button goes to the application only while it does (on home with nothing open, the
  // button leaves the page as anywhere else).
  void backTargetShown() { backShownThisFrame_ = true; }
  bool backGoesSomewhere() const { return backGoesSomewhere_; }

  // A turn of the mouse wheel (it scrolls nothing yet; it counts as the user's hand).
  void wheel(float dx, float dy);
  // Grows at every press, move, release, key press and wheel turn: a resting page wakes on any of them.
  uint64_t activity() const { return activity_; }

  void addListener(PointerListener* listener);
  void removeListener(PointerListener* listener);
  // Expires when the input system is freed (listeners that outlive it check it before removing themselves).
  std::weak_ptr<void> lifetime() const { return life_; }

  void onPhase(FramePhase phase, float dt) override;

 private:
  void push(PointerAction action, int id, float x, float y);
  void deliver(const PointerEvent& event);

  std::vector<PointerEvent> queue_;
  std::vector<PointerListener*> listeners_;
  std::set<int> down_;
  Vec2 pointerPosition_;
  int width_ = 540;
  int height_ = 960;
  Vec3 base_ = kLyingFlat;
  std::set<std::string, std::less<>> keys_;
  int backPresses_ = 0;
  bool backShownThisFrame_ = false;
  bool backGoesSomewhere_ = false;
  uint64_t activity_ = 0;
  // Seconds left of the current shake, and its phase in seconds.
  float shakeLeft_ = 0;
  float shakeClock_ = 0;
  std::shared_ptr<char> life_ = std::make_shared<char>(0);
};

}  // namespace sw::input
