// UI images: a sprite drawn in the element's rectangle, tinted, optionally filled radially.
#pragma once
#include "platform/ui/graphic.h"
#include "platform/ui/sprite.h"

namespace sw::ui {

enum class FillMethod {
  None,       // the whole sprite
  Radial360,  // a pie of fillAmount x 360 degrees, from the top, clockwise
};

class Image : public GraphicOf<Image> {
 public:
  SW_COMPONENT(Image)

  // None draws a plain rectangle in the colour.
  SpritePtr sprite;
  FillMethod fillMethod = FillMethod::None;

  float fillAmount() const { return fillAmount_; }
  // Clamped to 0..1.
  void setFillAmount(float amount);
  // The part of the pie drawn, in degrees clockwise from the top.
  float fillDegrees() const { return fillMethod == FillMethod::Radial360 ? fillAmount_ * 360 : 360; }

  void visitFields(FieldVisitor& v) override;
  // The sprite's name and the fill amount.
  void describe(FieldSink& out) const override;

 private:
  float fillAmount_ = 1;
};

}  // namespace sw::ui
