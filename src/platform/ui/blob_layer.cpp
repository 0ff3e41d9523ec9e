#include "platform/ui/blob_layer.h"

namespace sw::ui {

void BlobLayer::describe(FieldSink& out) const {
  Graphic::describe(out);
  out.field("threshold", threshold);
  out.field("softness", softness);
  out.field("outlineWidth", outlineWidth);
  out.field("outlineColor", outlineColor);
  out.field("mask", mask ? std::string_view(mask->name) : std::string_view());
}

}  // namespace sw::ui
