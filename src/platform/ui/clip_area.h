// Clips what is drawn below its node to the node's rectangle, as a scroll view clips its content: a page
// that shows only part of a picture or of a fill puts it under one. What is clipped away takes no tap.
#pragma once
#include "platform/engine/component.h"

namespace sw::ui {

class ClipArea : public Behaviour<ClipArea> {
 public:
  SW_COMPONENT(ClipArea)
};

}  // namespace sw::ui
