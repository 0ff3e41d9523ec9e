// The fade layer of the scan scene: clears after the scene starts, and covers it again before leaving for
// the character choice page.
#pragma once
#include <functional>

#include "platform/engine/component.h"
#include "platform/ui/image.h"

namespace sw::navigation {

class TransitionLayer : public Behaviour<TransitionLayer> {
 public:
  SW_COMPONENT(TransitionLayer)

  Watch<ui::Image> transitionColor;
  float transitionTime = 0.5f;
  // Stops the scan scene's image tracker.
  std::function<void()> tracker;

  // Fades the scene out and loads the character choice page.
  void onOut();

  void visitFields(FieldVisitor& v) override;

 protected:
  void onStart() override;

 private:
  void stopTracker();
};

}  // namespace sw::navigation
