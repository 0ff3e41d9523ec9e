#include "platform/ui/gradient_image.h"

#include <algorithm>
#include <cmath>

namespace sw::ui {

Color GradientImage::colorAt(Vec2 point, const Rect& rect) const {
  const float a = angle * kDegToRad;
  const Vec2 dir{-std::sin(a), std::cos(a)};
  // Half the rectangle's extent along the direction: the corners behind and ahead get 0 and 1.
  const float reach = std::abs(dir.x) * rect.width / 2 + std::abs(dir.y) * rect.height / 2;
  const Vec2 c = rect.center();
  const float along = (point.x - c.x) * dir.x + (point.y - c.y) * dir.y;
  const float t = reach > 0 ? std::clamp(along / reach * 0.5f + 0.5f, 0.0f, 1.0f) : 0.5f;
  return lerp(from, to, t);
}

void GradientImage::visitFields(FieldVisitor& v) {
  Graphic::visitFields(v);
  v.field("from", from);
  v.field("to", to);
  v.field("angle", angle);
}

}  // namespace sw::ui
