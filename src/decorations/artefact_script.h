// A one-shot burst blob: a copy of the artefact template takes the second theme colour, tilts at random,
// grows quickly while it fades out, and destroys itself 0.3 s after it starts.
#pragma once
#include "platform/engine/component.h"
#include "platform/ui/image.h"

namespace sw::decorations {

class ArtefactScript : public Behaviour<ArtefactScript> {
 public:
  SW_COMPONENT(ArtefactScript)

  // Scene editor: a second image of the artefact.
  Watch<ui::Image> circle;
  // The image of its own object, the colour it took and the shader of its material.
  Watch<ui::Image> bg;
  Color color = Color::white();
  ui::ShaderPtr shader;

  // Burst timing, seconds: the growth waits, then grows (and fades) until the artefact is destroyed.
  static constexpr float kGrowthDelay = 0.1f;
  static constexpr float kGrowthTime = 0.2f;

  // Takes the second theme colour and applies it at once to the artefact's own material.
  void initColor();

  void visitFields(FieldVisitor& v) override;

 protected:
  void onStart() override;

 private:
  void bubbleTransition();
};

}  // namespace sw::decorations
