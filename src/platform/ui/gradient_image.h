// A two-colour gradient filling an element's rectangle (the night light's background). The gradient runs
// from `from` to `to` along `angle` (degrees, counter-clockwise; 0 goes bottom to top); turning the node
// turns it as well.
#pragma once
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace sw::ui {

class GradientImage : public GraphicOf<GradientImage> {
 public:
  SW_COMPONENT(GradientImage)
  Color from{1, 1, 1, 1};
  Color to{0, 0, 0, 1};
  float angle = 0;

  // The colour at a point of the rectangle (local units), before `color` and the material: `from` at the
  // corner furthest behind the direction, `to` at the one furthest ahead.
  Color colorAt(Vec2 point, const Rect& rect) const;

  void visitFields(FieldVisitor& v) override;
};

}  // namespace sw::ui
