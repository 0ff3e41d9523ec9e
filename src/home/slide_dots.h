// The row of dots under the tutorial's slides: the dot of the slide shown is larger and coloured.
#pragma once
#include <vector>

#include "home/tuto_controller.h"
#include "platform/engine/component.h"
#include "platform/ui/image.h"

namespace sw::home {

class SlideDots : public Behaviour<SlideDots> {
 public:
  SW_COMPONENT(SlideDots)

  Watch<tutoController> tuto;
  std::vector<Watch<ui::Image>> dots;
  Color onColor{0.21f, 0.66f, 0.88f, 1};
  Color offColor{1, 1, 1, 1};

  void visitFields(FieldVisitor& v) override;

 protected:
  void onFrame(float dt) override;

 private:
  int shown_ = -1;
};

}  // namespace sw::home
