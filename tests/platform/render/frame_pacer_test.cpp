// The window loop's rest between frames: none behind vsync, the rest of the period without it, long waits
// while hidden.
#include "platform/render/frame_pacer.h"

#include <gtest/gtest.h>

namespace sw::render {
namespace {

TEST(FramePacerTest, RestsForWhatIsLeftOfTheDisplaysPeriod) {
  struct Case {
    double refreshHz;
    double busy;
    bool visible;
    double rest;
  };
  const Case cases[] = {
      // vsync held the swap for the whole period: no extra rest.
      {60, 1.0 / 60, true, 0},
      {60, 0.030, true, 0},
      // The swap came back at once (no vsync): sleep out the period, never spin.
      {60, 0.0, true, 1.0 / 60},
      {60, 0.004, true, 1.0 / 60 - 0.004},
      {144, 0.002, true, 1.0 / 144 - 0.002},
      // Less than half a millisecond left is not worth a sleep.
      {60, 1.0 / 60 - 0.0002, true, 0},
      // Displays that do not know their rate say 0; nonsense rates mean 60 too.
      {0, 0.0, true, 1.0 / 60},
      {-5, 0.0, true, 1.0 / 60},
      {100000, 0.0, true, 1.0 / 60},
      // A clock that went backwards counts as no work.
      {60, -1.0, true, 1.0 / 60},
      // Hidden or minimised: a long wait whatever the frame cost.
      {60, 0.0, false, FramePacer::kHiddenWait},
      {60, 0.5, false, FramePacer::kHiddenWait},
  };
  for (const Case& c : cases) {
    FramePacer pacer(c.refreshHz);
    EXPECT_NEAR(pacer.restAfter(c.busy, c.visible), c.rest, 1e-9)
        << c.refreshHz << " Hz, busy " << c.busy << ", visible " << c.visible;
  }
}

}  // namespace
}  // namespace sw::render
