// How long the window loop rests before its next frame, so that it never spins: nothing while the swap keeps
// the display's pace (vsync), the rest of the frame period when the swap returned early (no vsync, as under
// Xvfb or some drivers), and a long wait for events while the window is hidden or minimised.
#pragma once

namespace sw::render {

class FramePacer {
 public:
  // While hidden, the loop wakes at least this often (seconds), or at once on an event.
  static constexpr double kHiddenWait = 0.1;
  // Shorter rests than this (seconds) are not worth a sleep.
  static constexpr double kMinRest = 0.0005;

  // The display's refresh rate in Hz; 0 or a strange value means 60.
  explicit FramePacer(double refreshHz = 60);

  // `busySeconds`: the time from the end of the previous rest to now (the frame's work and its swap).
  double restAfter(double busySeconds, bool visible) const;
  double period() const { return period_; }

 private:
  double period_;
};

}  // namespace sw::render
