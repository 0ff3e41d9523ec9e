// The fish-eye lens of the main camera: how its distortion amount (0.5 at rest, 0.96 bulged) becomes the
// post pass's bulge. The same formula runs in shaders/fisheye.frag; this copy is for layout code and tests.
#pragma once
#include "platform/engine/math.h"

namespace sw::render {

struct FisheyeParams {
  // The centre is magnified by 1 / (1 - strength); the corners stay where they are.
  float strength = 0;
  // Length of the radial blur at the corners, in texture units (the "softness" of the edges).
  float softness = 0;
};

// Cubic in the amount, so the resting 0.5 only nudges the picture (centre magnified about 7 %, corners
// softened by a pixel or two) while 0.96 is an obvious lens (centre magnified about 1.8 times).
inline FisheyeParams fisheyeParams(float amount) {
  float a = amount < 0 ? 0 : amount > 1 ? 1 : amount;
  return {0.5f * a * a * a, 0.006f * a * a};
}

// Where the pixel at screen point p (-1..1 on both axes, y up) takes its colour from, same units.
inline Vec2 fisheyeSource(Vec2 p, float aspect, float amount) {
  const FisheyeParams f = fisheyeParams(amount);
  const float qx = p.x * aspect;
  const float r2 = (qx * qx + p.y * p.y) / (aspect * aspect + 1);
  return p * (1 - f.strength * (1 - r2));
}

}  // namespace sw::render
