// World-space sprites, drawn by the cameras whose culling mask holds their layer.
#pragma once
#include "platform/engine/component.h"
#include "platform/ui/material.h"
#include "platform/ui/sprite.h"

namespace sw::ui {

class SpriteRenderer : public Behaviour<SpriteRenderer> {
 public:
  SW_COMPONENT(SpriteRenderer)
  SpritePtr sprite;
  Color color = Color::white();
  MaterialPtr material;
  bool flipX = false;
  bool flipY = false;
  // Higher is drawn later among the sprites of one camera.
  int sortingOrder = 0;
  // Bit index tested against a camera's culling mask.
  int layer = 0;

  Color drawnColor() const { return material ? color * material->color : color; }
  void visitFields(FieldVisitor& v) override;
  // The sprite's name.
  void describe(FieldSink& out) const override;
};

}  // namespace sw::ui
