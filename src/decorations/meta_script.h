// A breathing decoration blob: takes the page's theme colour when the scene starts, then wobbles its scale
// around its rest scale; it can be paused and resumed.
#pragma once
#include "platform/engine/component.h"
#include "platform/ui/image.h"

namespace sw::decorations {

class metaScript : public Behaviour<metaScript> {
 public:
  SW_COMPONENT(metaScript)

  // Growth of the phase, radians per second.
  float speed = 3.5f;
  // The theme colour taken at start.
  Color color = Color::white();
  // The breathing phase, radians.
  float scale = 0;
  // The image of its own object, and the shader of its material.
  Watch<ui::Image> bg;
  ui::ShaderPtr shader;
  // Rest scale on x and y.
  float scaleX = 1;
  float scaleY = 1;
  bool _pause = false;

  // Takes the theme colour and fades the blob's own material to it over 0.5 s.
  void initColor();
  // Stops the breathing where it is.
  void pause();
  // Takes the current scale as the new rest scale and breathes again.
  void resume();

  void visitFields(FieldVisitor& v) override;

 protected:
  void onStart() override;
  void onFrame(float dt) override;
};

}  // namespace sw::decorations
