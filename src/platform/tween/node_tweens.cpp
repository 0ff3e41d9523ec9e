#include "platform/tween/node_tweens.h"

#include <cmath>

namespace sw::anim {
namespace {
float& component(Vec3& v, Axis a) { return a == Axis::X ? v.x : a == Axis::Y ? v.y : v.z; }
}  // namespace

TweenHandle moveLocal(Node* node, Vec3 to, float duration, float delay) {
  return tweens(node->scene())
      .to<Vec3>([node] { return node->localPosition(); }, [node](Vec3 v) { node->setLocalPosition(v); }, to,
                duration, delay)
      .setTarget(node);
}

TweenHandle moveLocalAxis(Node* node, Axis axis, float to, float duration, float delay) {
  return tweens(node->scene())
      .to<float>(
          [node, axis] {
            Vec3 p = node->localPosition();
            return component(p, axis);
          },
          [node, axis](float v) {
            Vec3 p = node->localPosition();
            component(p, axis) = v;
            node->setLocalPosition(p);
          },
          to, duration, delay)
      .setTarget(node);
}

TweenHandle moveWorld(Node* node, Vec3 to, float duration, float delay) {
  return tweens(node->scene())
      .to<Vec3>([node] { return node->worldPosition(); }, [node](Vec3 v) { node->setWorldPosition(v); }, to,
                duration, delay)
      .setTarget(node);
}

TweenHandle moveWorldAxis(Node* node, Axis axis, float to, float duration, float delay) {
  return tweens(node->scene())
      .to<float>(
          [node, axis] {
            Vec3 p = node->worldPosition();
            return component(p, axis);
          },
          [node, axis](float v) {
            Vec3 p = node->worldPosition();
            component(p, axis) = v;
            node->setWorldPosition(p);
          },
          to, duration, delay)
      .setTarget(node);
}

TweenHandle rotateZ(Node* node, float toDegrees, float duration, float delay) {
  // The start angle is only known when the delay ends, so the setter finds the shorter way itself.
  auto start = std::make_shared<float>(0);
  return tweens(node->scene())
      .to<float>(
          [node, start] {
            *start = node->localEulerZ();
            return 0.0f;
          },
          [node, start, toDegrees](float e) {
            float diff = std::fmod(toDegrees - *start, 360.0f);
            if (diff > 180) diff -= 360;
            if (diff < -180) diff += 360;
            node->setLocalEulerZ(*start + diff * e);
          },
          1.0f, duration, delay)
      .setTarget(node);
}

TweenHandle rotateZBy(Node* node, float addDegrees, float duration, float delay) {
  auto start = std::make_shared<float>(0);
  return tweens(node->scene())
      .to<float>(
          [node, start] {
            *start = node->localEulerZ();
            return 0.0f;
          },
          [node, start, addDegrees](float e) { node->setLocalEulerZ(*start + addDegrees * e); }, 1.0f, duration,
          delay)
      .setTarget(node);
}

TweenHandle scaleTo(Node* node, Vec3 to, float duration, float delay) {
  return tweens(node->scene())
      .to<Vec3>([node] { return node->localScale(); }, [node](Vec3 v) { node->setLocalScale(v); }, to, duration,
                delay)
      .setTarget(node);
}

TweenHandle floatTo(Node* node, std::function<float()> get, std::function<void(float)> set, float to,
                    float duration, float delay) {
  return tweens(node->scene()).to<float>(std::move(get), std::move(set), to, duration, delay).setTarget(node);
}

TweenHandle colorTo(Node* node, std::function<Color()> get, std::function<void(Color)> set, Color to,
                    float duration, float delay) {
  return tweens(node->scene()).to<Color>(std::move(get), std::move(set), to, duration, delay).setTarget(node);
}

}  // namespace sw::anim
