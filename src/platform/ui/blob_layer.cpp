/*
 * Adds the surface's tuning values to the base graphic's fields, and reports the mask by name,
 * empty when none is set.
 */
#include "platform/ui/blob_layer.h"

namespace sw::ui {

void BlobLayer::visitFields(FieldVisitor& v) {
  Graphic::visitFields(v);
  v.field("threshold", threshold);
  v.field("softness", softness);
  v.field("outlineWidth", outlineWidth);
  v.field("outlineColor", outlineColor);
}

void BlobLayer::describe(FieldSink& out) const {
  Graphic::describe(out);
  out.field("mask", mask ? std::string_view(mask->name) : std::string_view());
}

}  // namespace sw::ui
