// A liquid surface made of soft shapes: the images below the layer's node are not drawn one by one but
// summed into an off-screen field, which is thresholded into one surface with smooth edges, coloured, and
// optionally clipped by a mask picture. The surface is drawn in the layer's rectangle, at the layer's
// place among the canvas's elements, so a page places it like any other image.
#pragma once
#include "platform/ui/graphic.h"
#include "platform/ui/sprite.h"

namespace sw::ui {

class BlobLayer : public GraphicOf<BlobLayer> {
 public:
  SW_COMPONENT(BlobLayer)
  BlobLayer() { raycastTarget = false; }

  // The surface's colour is `color` x material colour x the shapes' own colours, averaged where shapes
  // meet (white shapes take the layer's colour as it is). Its alpha fades the whole surface.

  // Summed shape alpha above which the field is surface (0..1; the shapes' alphas add up).
  float threshold = 0.5f;
  // Width of the edge's ramp in canvas units; 0 gives a one-pixel anti-aliased edge at any screen size.
  float softness = 0;
  // A rim along the inside of the surface's edge, in canvas units (0: none), in the established dark
  // outline of the art.
  float outlineWidth = 0;
  Color outlineColor{0.2f, 0.2f, 0.2f, 1};
  // Clips the surface to this picture's alpha, stretched over the layer's rectangle; none clips nothing.
  SpritePtr mask;

  void visitFields(FieldVisitor& v) override;
  void describe(FieldSink& out) const override;
};

}  // namespace sw::ui
