#include "platform/render/frame_pacer.h"

namespace sw::render {

FramePacer::FramePacer(double refreshHz) {
  // Displays report 0 when they do not know; nothing real refreshes slower than 24 Hz or faster than 500.
  if (!(refreshHz >= 24 && refreshHz <= 500)) refreshHz = 60;
  period_ = 1.0 / refreshHz;
}

double FramePacer::restAfter(double busySeconds, bool visible) const {
  if (!visible) return kHiddenWait;
  if (!(busySeconds >= 0)) busySeconds = 0;
  double rest = period_ - busySeconds;
  return rest >= kMinRest ? rest : 0.0;
}

}  // namespace sw::render
