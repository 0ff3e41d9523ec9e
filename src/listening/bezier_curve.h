// Places one image on a cubic Bezier curve whose four control points are scene objects.
#pragma once
#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace sw::listening {

class bezierCurve : public Behaviour<bezierCurve> {
 public:
  SW_COMPONENT(bezierCurve)
  void visitFields(FieldVisitor& v) override;

  // Scene-editor fields: the moved image's node, the four control points (local positions) and the
  // curve parameter, 0 at p0 and 1 at p3.
  Watch<Node> point;
  Watch<Node> p0, p1, p2, p3;
  float x = 0;

  // The curve point at parameter x (clamped to 0..1), by repeated linear interpolation.
  static Vec3 drawCurve(Vec3 P0, Vec3 P1, Vec3 P2, Vec3 P3, float x);

 protected:
  void onFrame(float dt) override;
};

}  // namespace sw::listening
