// Easing curves of value animations (the standard Penner formulas); t and the result are 0..1 at the ends.
#pragma once

namespace sw::tween {

enum class Ease { Linear, InCubic, OutCubic, OutBack, OutBounce, OutElastic, OutExpo, InOutExpo, OutQuad };

// The ease an animation gets when none is named.
constexpr Ease kDefaultEase = Ease::OutQuad;

float evaluateEase(Ease ease, float t);
const char* easeName(Ease ease);

}  // namespace sw::tween

namespace sw {
// The eases are used everywhere without their folder's name.
using tween::Ease;
using tween::easeName;
using tween::evaluateEase;
using tween::kDefaultEase;
}  // namespace sw
