/*
 * Keeps the fill amount valid and adds the image's state to the base graphic's.
 */
#include "platform/ui/image.h"

#include <algorithm>
#include <cmath>

namespace sw::ui {

void Image::setFillAmount(float amount) {
  // NaN would pass through the clamp, so it is dropped and the previous amount stays.
  if (std::isnan(amount)) return;
  fillAmount_ = std::clamp(amount, 0.0f, 1.0f);
}

void Image::visitFields(FieldVisitor& v) {
  Graphic::visitFields(v);
  v.field("fillMethod", fillMethod);
}

void Image::describe(FieldSink& out) const {
  Graphic::describe(out);
  out.field("sprite", sprite ? std::string_view(sprite->name) : std::string_view());
  out.field("fillAmount", fillAmount_);
}

}  // namespace sw::ui
