/*
 * Resolves the material and colour an element is drawn with, falling back to one shared default
 * material.
 */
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
  // Only the shader carries over: the new material starts white and untextured, so the old tint no
  // longer affects drawnColor.
  auto fresh = Material::create(materialOrDefault().shader);
  material = fresh;
  return *fresh;
}

void Graphic::visitFields(FieldVisitor& v) {
  v.field("color", color);
  v.field("raycastTarget", raycastTarget);
}

void Graphic::describe(FieldSink& out) const {
  out.field("alpha", color.a);
  out.field("materialColor", materialOrDefault().color);
}

}  // namespace sw::ui
