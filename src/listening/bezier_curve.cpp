/*
 * Moves point along a cubic curve. The control nodes and x are read again each frame, so a change
 * to them shows at the next one; if a node is missing, point stays put.
 */
#include "listening/bezier_curve.h"

#include <algorithm>

#include "platform/engine/node.h"

namespace sw::listening {
namespace {

Vec3 lerpClamped(Vec3 a, Vec3 b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

}  // namespace

Vec3 bezierCurve::drawCurve(Vec3 P0, Vec3 P1, Vec3 P2, Vec3 P3, float x) {
  // On one axis, controls 0, 0, 1, 1 at x = 0.5 give 0, 0.5, 1, then 0.25 and 0.75, then 0.5.
  Vec3 a = lerpClamped(P0, P1, x), b = lerpClamped(P1, P2, x), c = lerpClamped(P2, P3, x);
  Vec3 d = lerpClamped(a, b, x), e = lerpClamped(b, c, x);
  return lerpClamped(d, e, x);
}

void bezierCurve::onFrame(float) {
  if (!point || !p0 || !p1 || !p2 || !p3) return;
  point->setLocalPosition(
      drawCurve(p0->localPosition(), p1->localPosition(), p2->localPosition(), p3->localPosition(), x));
}

void bezierCurve::visitFields(FieldVisitor& v) {
  v.field("point", point);
  v.field("p0", p0);
  v.field("p1", p1);
  v.field("p2", p2);
  v.field("p3", p3);
  v.field("x", x);
}

}  // namespace sw::listening
