/*
 * Translates SDL events into calls on the input system, which is held by reference and must
 * outlive this object. Mouse positions are scaled by the pixel scale and finger positions by the
 * drawable size; both then have the view's corner subtracted, so they end up in the same screen
 * pixels. The result of handle() tells the host whether the event was used here.
 */
#include "platform/input/sdl_input_backend.h"

#include <SDL.h>

#include <cctype>
#include <map>

#include "platform/engine/log.h"

namespace sw::input {

namespace {
// Lower-cases SDL's name ("AC Back" becomes "ac back"), the form in which the input system
// compares keys.
std::string keyName(SDL_Keycode key) {
  std::string name = SDL_GetKeyName(key);
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// SDL finger ids are 64-bit and arbitrary; pointers get small ids from 1 up.
int fingerPointer(SDL_FingerID finger) {
  // Entries are never removed, which keeps size + 1 unique and gives a returning finger id its
  // earlier pointer. Counting from 1 leaves 0 to the mouse.
  static std::map<SDL_FingerID, int> ids;
  auto it = ids.find(finger);
  if (it != ids.end()) return it->second;
  int id = int(ids.size()) + 1;
  ids.emplace(finger, id);
  return id;
}
}  // namespace

SdlInputBackend::SdlInputBackend(InputSystem& input, float pixelScale)
    : input_(input), pixelScale_(pixelScale) {}

SdlInputBackend::~SdlInputBackend() {
  if (sensor_) SDL_SensorClose(sensor_);
}

bool SdlInputBackend::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      // Touch screens also send synthesised mouse events; the finger events carry them already.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
      mouseDown_ = true;
      // Scale first, then shift, because the view's corner is in drawable pixels: window x 300 at
      // scale 2 with the view at 100 gives 500.
      input_.pointerDown(kMousePointer, float(e.button.x) * pixelScale_ - viewX_,
                         float(e.button.y) * pixelScale_ - viewY_);
      return true;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
      mouseDown_ = false;
      input_.pointerUp(kMousePointer, float(e.button.x) * pixelScale_ - viewX_,
                       float(e.button.y) * pixelScale_ - viewY_);
      return true;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
      input_.pointerMove(kMousePointer, float(e.motion.x) * pixelScale_ - viewX_,
                         float(e.motion.y) * pixelScale_ - viewY_);
      return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Finger positions are normalised to the window (the whole drawable, when the screen is a part).
      const float w = drawableWidth_ > 0 ? drawableWidth_ : float(input_.screenWidth());
      const float h = drawableHeight_ > 0 ? drawableHeight_ : float(input_.screenHeight());
      // In a 1920-wide drawable with the view at 690, a finger at 0.5 gives 960 - 690 = 270, the
      // middle of a 540-wide screen.
      float x = e.tfinger.x * w - viewX_;
      float y = e.tfinger.y * h - viewY_;
      int id = fingerPointer(e.tfinger.fingerId);
      if (e.type == SDL_FINGERDOWN)
        input_.pointerDown(id, x, y);
      else if (e.type == SDL_FINGERUP)
        input_.pointerUp(id, x, y);
      else
        input_.pointerMove(id, x, y);
      return true;
    }
    case SDL_KEYDOWN:
      // Auto-repeats are consumed but not passed on, so holding a key down does not keep raising
      // the activity count.
      if (!e.key.repeat) input_.keyDown(keyName(e.key.keysym.sym));
      return true;
    case SDL_KEYUP:
      input_.keyUp(keyName(e.key.keysym.sym));
      return true;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        input_.setScreenSize(int(float(e.window.data1) * pixelScale_),
                             int(float(e.window.data2) * pixelScale_));
        return true;
      }
      return false;
    case SDL_SENSORUPDATE:
      // The null test comes first because the id can only be asked of an open sensor; updates from
      // other sensors are reported as unused.
      if (sensor_ && e.sensor.which == SDL_SensorGetInstanceID(sensor_)) {
        input_.setAcceleration(sdlAccelerationToG(e.sensor.data));
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace sw::input
