// Value animations of node properties: positions (or one axis), z rotation, scale. Each animation targets its
// node, so it ends silently when the node is freed.
#pragma once
#include "platform/tween/tween.h"

namespace sw::tween {

using sw::Axis;

TweenHandle moveLocal(Node* node, Vec3 to, float duration, float delay = 0);
TweenHandle moveLocalAxis(Node* node, Axis axis, float to, float duration, float delay = 0);
TweenHandle moveWorld(Node* node, Vec3 to, float duration, float delay = 0);
TweenHandle moveWorldAxis(Node* node, Axis axis, float to, float duration, float delay = 0);
// To the z angle (degrees) by the shorter way round.
TweenHandle rotateZ(Node* node, float toDegrees, float duration, float delay = 0);
// By an added z angle (degrees), the whole way (720 turns twice).
TweenHandle rotateZBy(Node* node, float addDegrees, float duration, float delay = 0);
TweenHandle scaleTo(Node* node, Vec3 to, float duration, float delay = 0);
// Any float of a node's components (the getter and setter must stay valid while the node lives).
TweenHandle floatTo(Node* node, std::function<float()> get, std::function<void(float)> set, float to,
                    float duration, float delay = 0);
TweenHandle colorTo(Node* node, std::function<Color()> get, std::function<void(Color)> set, Color to,
                    float duration, float delay = 0);

}  // namespace sw::tween

namespace sw {
// Node animations read as anim::scaleTo(...).
namespace anim = tween;
}  // namespace sw
