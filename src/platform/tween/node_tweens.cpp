/*
 * Builds animations of node properties on the tweens of the node's scene. Each function passes a
 * getter for the start value and a setter for every step, then makes the node the target. The
 * lambdas hold a plain node pointer; the target is what lets Tweens::advance drop the animation
 * before it calls them for a freed node. The scene is read from the node at once, so the node must
 * not be null.
 */
#include "platform/tween/node_tweens.h"

#include <cmath>

namespace sw::tween {
namespace {
// Returns a reference into v, so the same helper serves reading and writing; v must outlive its
// use.
float& component(Vec3& v, Axis a) { return a == Axis::X ? v.x : a == Axis::Y ? v.y : v.z; }

using Vec3Get = Vec3 (Node::*)() const;
using Vec3Set = void (Node::*)(Vec3);

// Each step writes the whole vector, so of two such tweens on one property the one added later
// decides the frame's value.
TweenHandle vectorTween(Node* node, Vec3Get get, Vec3Set set, Vec3 to, float duration, float delay) {
  return tweens(node->scene())
      .to<Vec3>([node, get] { return (node->*get)(); }, [node, set](Vec3 v) { (node->*set)(v); }, to,
                duration, delay)
      .setTarget(node);
}

TweenHandle axisTween(Node* node, Vec3Get get, Vec3Set set, Axis axis, float to, float duration,
                      float delay) {
  return tweens(node->scene())
      .to<float>(
          [node, get, axis] {
            Vec3 p = (node->*get)();
            return component(p, axis);
          },
          [node, get, set, axis](float v) {
            // Reads the property afresh on each step and replaces one component, so tweens of
            // different axes can run together: (1, 2, 3) with Y at 5 is written as (1, 5, 3).
            Vec3 p = (node->*get)();
            component(p, axis) = v;
            (node->*set)(p);
          },
          to, duration, delay)
      .setTarget(node);
}

}  // namespace

TweenHandle moveLocal(Node* node, Vec3 to, float duration, float delay) {
  return vectorTween(node, &Node::localPosition, &Node::setLocalPosition, to, duration, delay);
}

TweenHandle moveLocalAxis(Node* node, Axis axis, float to, float duration, float delay) {
  return axisTween(node, &Node::localPosition, &Node::setLocalPosition, axis, to, duration, delay);
}

TweenHandle moveWorld(Node* node, Vec3 to, float duration, float delay) {
  return vectorTween(node, &Node::worldPosition, &Node::setWorldPosition, to, duration, delay);
}

TweenHandle moveWorldAxis(Node* node, Axis axis, float to, float duration, float delay) {
  return axisTween(node, &Node::worldPosition, &Node::setWorldPosition, axis, to, duration, delay);
}

TweenHandle rotateZ(Node* node, float toDegrees, float duration, float delay) {
  // The start angle is only known when the delay ends, so the setter finds the shorter way itself.
  auto start = std::make_shared<float>(0);
  return tweens(node->scene())
      .to<float>(
          [node, start] {
            *start = node->localEulerZ();
            // The tween itself runs from 0 to 1; the getter is used to record the start angle,
            // which the setter reads through the shared float.
            return 0.0f;
          },
          [node, start, toDegrees](float e) {
            // The remainder lies within a turn either way and is then folded into -180..180. From
            // 350 to 10 it is -340, which becomes 20, so the node turns on to 370 instead of back.
            float diff = std::fmod(toDegrees - *start, 360.0f);
            if (diff > 180) diff -= 360;
            if (diff < -180) diff += 360;
            node->setLocalEulerZ(*start + diff * e);
          },
          1.0f, duration, delay)
      .setTarget(node);
}

// Adds to the angle found when the animation begins, not when it is made, and folds nothing: from
// 30 by 720, the halfway value is 390.
TweenHandle rotateZBy(Node* node, float addDegrees, float duration, float delay) {
  auto start = std::make_shared<float>(0);
  return tweens(node->scene())
      .to<float>(
          [node, start] {
            *start = node->localEulerZ();
            return 0.0f;
          },
          [node, start, addDegrees](float e) { node->setLocalEulerZ(*start + addDegrees * e); }, 1.0f,
          duration, delay)
      .setTarget(node);
}

TweenHandle scaleTo(Node* node, Vec3 to, float duration, float delay) {
  return vectorTween(node, &Node::localScale, &Node::setLocalScale, to, duration, delay);
}

// The node supplies just the scene and the lifetime here; the value is reached through the two
// functions alone.
TweenHandle floatTo(Node* node, std::function<float()> get, std::function<void(float)> set, float to,
                    float duration, float delay) {
  return tweens(node->scene()).to<float>(std::move(get), std::move(set), to, duration, delay).setTarget(node);
}

TweenHandle colorTo(Node* node, std::function<Color()> get, std::function<void(Color)> set, Color to,
                    float duration, float delay) {
  return tweens(node->scene()).to<Color>(std::move(get), std::move(set), to, duration, delay).setTarget(node);
}

}  // namespace sw::tween
