// The progress row the listening page focuses every frame, until the shared wave line is in place: it only
// remembers the index the page asked for.
#pragma once
#include "platform/engine/component.h"

namespace sw::app {

class LineStandIn : public Behaviour<LineStandIn> {
 public:
  SW_COMPONENT(LineStandIn)
  float pointsNb = 30.72f;
  int currentId = -1;

  void focusPoint(float time, float total) {
    if (total <= 0) return;
    currentId = int(time / (total / (pointsNb - 1)));
  }
  void describe(FieldSink& out) const override { out.field("currentId", currentId); }
};

}  // namespace sw::app
