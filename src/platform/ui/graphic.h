// The base of drawn UI elements (images, text labels): a colour, a material, pointer hits.
#pragma once
#include "platform/engine/component.h"
#include "platform/ui/material.h"

namespace sw::ui {

class Graphic : public Component {
 public:
  // The element's own colour, alpha included.
  Color color = Color::white();
  // Shared by every copy of a template until renewMaterial gives this element its own.
  MaterialPtr material;
  // Whether the element takes pointer hits.
  bool raycastTarget = true;
  // Whether a hit at this point (local units; `insideRect` when it lies in the element's rectangle) counts:
  // inside the rectangle, unless a kind of element takes hits on its own shape.
  virtual bool takesHitAt(Vec2 localPoint, bool insideRect) const {
    (void)localPoint;
    return insideRect;
  }

  // What is drawn: the element's colour times its material's colour.
  Color drawnColor() const;
  // The material in use (the shared default when none is set).
  const Material& materialOrDefault() const;
  // Replaces the material by a new one of the same shader, so that recolouring it affects this
  // element only; returns the new material.
  Material& renewMaterial();

  float alpha() const { return color.a; }
  void setAlpha(float a) { color.a = a; }

  void visitFields(FieldVisitor& v) override;
  // The alpha and the material's colour.
  void describe(FieldSink& out) const override;

 protected:
  Graphic() = default;
  Graphic(const Graphic&) = default;
};

// Adds clone() for concrete graphics (they are copied with templates).
template <class T>
class GraphicOf : public Graphic {
 public:
  std::unique_ptr<Component> clone() const override {
    return std::make_unique<T>(static_cast<const T&>(*this));
  }
};

}  // namespace sw::ui
