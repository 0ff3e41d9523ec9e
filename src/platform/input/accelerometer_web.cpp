// The motion sensor of the page's device: the browser's devicemotion events (motion_web.js). iOS asks the
// family for permission, which a page may request only on a tap: motion_web.js asks on the first one.
#include <SDL.h>
#include <emscripten.h>

#include "platform/engine/log.h"
#include "platform/input/sdl_input_backend.h"

namespace sw::input {

Vec3 sdlAccelerationToG(const float* d) {
  return {-d[0] / SDL_STANDARD_GRAVITY, -d[1] / SDL_STANDARD_GRAVITY, -d[2] / SDL_STANDARD_GRAVITY};
}

namespace {

EM_JS(int, startMotion, (), { return storywallMotion.start(); });
// Writes the newest acceleration including gravity (m/s^2) into out[0..2]; 0 until the first event.
EM_JS(int, readMotion, (float* out), {
  var m = storywallMotion;
  if (!m.seen) return 0;
  var v = new Float32Array(wasmMemory.buffer, out, 3);
  v[0] = m.x;
  v[1] = m.y;
  v[2] = m.z;
  return 1;
});

}  // namespace

bool SdlInputBackend::openAccelerometer() {
  bool has = startMotion() != 0;
  if (has) log::info("input: the page's motion sensor (devicemotion)");
  return has;
}

bool SdlInputBackend::pollAccelerometer() {
  float d[3] = {0, 0, 0};
  if (!readMotion(d)) return false;
  input_.setAcceleration(sdlAccelerationToG(d));
  return true;
}

}  // namespace sw::input
