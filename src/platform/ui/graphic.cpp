#include "platform/ui/graphic.h"

namespace sw::ui {

namespace {
const Material& defaultMaterial() {
  static const Material m;
  return m;
}
}  // namespace

Color Graphic::drawnColor() const { return color * materialOrDefault().color; }

const Material& Graphic::materialOrDefault() const { return material ? *material : defaultMaterial(); }

Material& Graphic::renewMaterial() {
  auto fresh = Material::create(materialOrDefault().shader);
  material = fresh;
  return *fresh;
}

void Graphic::describe(FieldSink& out) const {
  out.field("color", color);
  out.field("alpha", color.a);
  out.field("materialColor", materialOrDefault().color);
  out.field("raycastTarget", raycastTarget);
}

}  // namespace sw::ui
