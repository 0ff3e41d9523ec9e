// Feeds SDL2's mouse, touch, keyboard, window-size and accelerometer events to the input system.
#pragma once
#include "platform/input/input_system.h"

union SDL_Event;
struct _SDL_Sensor;  // NOLINT(bugprone-reserved-identifier): SDL's own name for its sensor

namespace sw::input {

class SdlInputBackend {
 public:
  // pixelScale converts SDL window coordinates to drawable pixels (above 1 on high-DPI screens).
  explicit SdlInputBackend(InputSystem& input, float pixelScale = 1.0f);
  ~SdlInputBackend();
  SdlInputBackend(const SdlInputBackend&) = delete;
  SdlInputBackend& operator=(const SdlInputBackend&) = delete;

  void setPixelScale(float scale) { pixelScale_ = scale; }
  // The application's screen as a part of the drawable (a portrait column of a landscape window): its
  // top-left corner there and the drawable's whole size, in drawable pixels. Pointers arrive relative to it.
  void setView(float x, float y, float drawableWidth, float drawableHeight) {
    viewX_ = x;
    viewY_ = y;
    drawableWidth_ = drawableWidth;
    drawableHeight_ = drawableHeight;
  }
  // Opens the device accelerometer when SDL has one (phones); returns whether it did.
  // Starts SDL's sensor subsystem when it is not running yet.
  bool openAccelerometer();
  bool hasAccelerometer() const { return sensor_ != nullptr; }
  // Reads the open accelerometer directly (for hosts whose window owns the event loop); false without one.
  bool pollAccelerometer();
  // Translates one event; returns whether it was an input event.
  bool handle(const SDL_Event& event);

 private:
  InputSystem& input_;
  float pixelScale_;
  float viewX_ = 0, viewY_ = 0;
  // 0: the drawable is the screen the input system knows.
  float drawableWidth_ = 0, drawableHeight_ = 0;
  _SDL_Sensor* sensor_ = nullptr;
  bool mouseDown_ = false;
};

// SDL reports m/s^2 with +z out of the screen (as the browser's devicemotion does); at rest on its back a
// phone reads -1 g on z here.
Vec3 sdlAccelerationToG(const float* metresPerSecondSquared);

// Pointer id of the mouse; touch fingers get ids from 1 up.
constexpr int kMousePointer = 0;

}  // namespace sw::input
