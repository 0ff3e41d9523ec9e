// The device accelerometer through SDL's sensor subsystem (phones and tablets that SDL knows).
#include <SDL.h>

#include "platform/engine/log.h"
#include "platform/input/sdl_input_backend.h"

namespace sw::input {

Vec3 sdlAccelerationToG(const float* d) {
  // At rest on its back a phone gives d = (0, 0, 9.80665), which becomes (0, 0, -1).
  return {-d[0] / SDL_STANDARD_GRAVITY, -d[1] / SDL_STANDARD_GRAVITY, -d[2] / SDL_STANDARD_GRAVITY};
}

bool SdlInputBackend::openAccelerometer() {
  // A repeated call keeps the sensor already open.
  if (sensor_) return true;
  if (!(SDL_WasInit(SDL_INIT_SENSOR) & SDL_INIT_SENSOR) && SDL_InitSubSystem(SDL_INIT_SENSOR) != 0)
    return false;
  for (int i = 0; i < SDL_NumSensors(); ++i) {
    if (SDL_SensorGetDeviceType(i) != SDL_SENSOR_ACCEL) continue;
    sensor_ = SDL_SensorOpen(i);
    // An accelerometer that fails to open is passed over and the search goes on.
    if (sensor_) {
      log::info("input: accelerometer ", SDL_SensorGetName(sensor_));
      return true;
    }
  }
  return false;
}

bool SdlInputBackend::pollAccelerometer() {
  if (!sensor_) return false;
  float d[3] = {0, 0, 0};
  // SDL returns nonzero on failure; the input system then keeps its last reading.
  if (SDL_SensorGetData(sensor_, d, 3) != 0) return false;
  input_.setAcceleration(sdlAccelerationToG(d));
  return true;
}

}  // namespace sw::input
