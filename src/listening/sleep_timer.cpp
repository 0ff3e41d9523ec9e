/*
 * Runs a small state machine, advanced once a frame, that leads from the end of a story to a
 * black, resting screen. The countdown swells the loop and later darkens the veil; the final fade
 * then starts from whatever alpha and volume it finds. The phase decides what an interruption
 * means: a story playing again cancels the countdown, while input during or after the fade leads
 * to the home page. The veil and the loop are optional, and the timing runs without them.
 */
#include "listening/sleep_timer.h"

#include <algorithm>

#include "core/content_records.h"
#include "core/page_sound.h"
#include "core/parent_settings.h"
#include "core/scene_ids.h"
#include "core/tools.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/input/input_system.h"

namespace sw::listening {
namespace {
const char* phaseName(SleepTimer::Phase p) {
  switch (p) {
    case SleepTimer::Phase::Idle:
      return "idle";
    case SleepTimer::Phase::NightLight:
      return "nightLight";
    case SleepTimer::Phase::Dimming:
      return "dimming";
    case SleepTimer::Phase::FadingOut:
      return "fadingOut";
    case SleepTimer::Phase::Resting:
      return "resting";
  }
  // Reached only by a value outside the enum; a new phase needs its own case above.
  return "";
}
}  // namespace

void SleepTimer::onStart() {
  minutes = core::ParentSettings::load().sleepTimerMinutes;
  setVeil(0, false);
  // Leaving before the subscription keeps a switched-off timer in Idle. The veil is hidden first,
  // so this holds for both settings.
  if (minutes == core::kSleepTimerOff) return;
  loop_ = core::addAudioSource(node());
  if (page) page->onStoryEnd(whileAlive(&SleepTimer::storyEnded));
  if (core::Tools* tools = core::Tools::Instance())
    tools->loadResourceAudio(core::paths::kNightLightLoop,
                             whileAlive([](SleepTimer* self, audio::AudioClipPtr clip, bool) {
                               if (!self || !self->loop_) return;
                               self->loop_->setClip(std::move(clip));
                               self->loop_->setLoop(true);
                               self->loop_->setVolume(0);
                             }),
                             true);
}

void SleepTimer::storyEnded() {
  // A second story end during a countdown is ignored, so it cannot restart the remaining time.
  if (minutes == core::kSleepTimerOff || phase_ != Phase::Idle) return;
  log::info("sleep timer: ", minutes, " min of night light");
  remaining_ = float(minutes) * 60;
  // Zero minutes skips the night light: the loop is not started and the fade begins from a clear
  // screen.
  if (minutes == 0) {
    startFade();
    return;
  }
  phase_ = Phase::NightLight;
  loopElapsed_ = 0;
  if (loop_) {
    loop_->setVolume(0);
    loop_->play();
  }
}

void SleepTimer::onFrame(float dt) {
  // Once the screen is going black, any hand on the device wakes it: a key, the mouse moved, the wheel.
  if ((phase_ == Phase::FadingOut || phase_ == Phase::Resting) &&
      input::InputSystem::of(engine()).activity() != activityAtFade_) {
    onVeilPressed();
    return;
  }
  if (phase_ == Phase::Idle || phase_ == Phase::Resting) return;
  // The child asked for the story again: the evening goes on.
  if ((phase_ == Phase::NightLight || phase_ == Phase::Dimming) && page && page->storyPlaying()) {
    cancel();
    return;
  }
  if (phase_ == Phase::NightLight || phase_ == Phase::Dimming) {
    loopElapsed_ += dt;
    // With the defaults, one second in gives 0.5 * 1/4 = 0.125. The lower bound on the divisor
    // covers a fade-in time of 0.
    if (loop_) loop_->setVolume(loopVolume * std::min(1.0f, loopElapsed_ / std::max(loopFadeIn, 0.001f)));
    remaining_ = std::max(0.0f, remaining_ - dt);
    // With one minute chosen and the default dimTime of 60, dimming begins on the first frame of
    // the countdown.
    if (phase_ == Phase::NightLight && remaining_ <= dimTime) phase_ = Phase::Dimming;
    // With the defaults and 15 seconds left, alpha is 0.8 * (1 - 15/60) = 0.6. The veil lets taps
    // through here, so the page stays usable.
    if (phase_ == Phase::Dimming) setVeil(dimAlpha * (1 - remaining_ / std::max(dimTime, 0.001f)), false);
    if (remaining_ <= 0) startFade();
    return;
  }
  // Fading out: the veil to black and the loop to silence together.
  fadeElapsed_ += dt;
  float t = std::min(1.0f, fadeElapsed_ / std::max(fadeTime, 0.001f));
  // Blending from the starting alpha avoids a jump: from 0.8, halfway through, the veil is at 0.9.
  setVeil(fadeFromAlpha_ + (1 - fadeFromAlpha_) * t, true);
  if (loop_) loop_->setVolume(fadeFromVolume_ * (1 - t));
  if (t < 1) return;
  if (loop_) loop_->stop();
  phase_ = Phase::Resting;
  engine().setResting(true);
  log::info("sleep timer: resting until a touch");
}

void SleepTimer::startFade() {
  phase_ = Phase::FadingOut;
  // The count is taken as the fade begins, so input from before it does not wake the page.
  activityAtFade_ = input::InputSystem::of(engine()).activity();
  fadeElapsed_ = 0;
  // A hidden veil counts as 0, whatever alpha its colour still holds; likewise a loop that is not
  // playing counts as silent.
  fadeFromAlpha_ = veil && veil->node().activeSelf() ? veil->color.a : 0;
  fadeFromVolume_ = loop_ && loop_->isPlaying() ? loop_->volume() : 0;
  setVeil(fadeFromAlpha_, true);
}

void SleepTimer::cancel() {
  log::info("sleep timer: the story plays again; the timer waits for its end");
  // Back in Idle, the next story end is accepted and starts a full countdown.
  phase_ = Phase::Idle;
  if (loop_) loop_->stop();
  setVeil(0, false);
}

void SleepTimer::onVeilPressed() {
  // Both a veil tap and onFrame can lead here for the same touch; the first call sets Idle, so the
  // second does nothing and home is loaded once.
  if (phase_ != Phase::FadingOut && phase_ != Phase::Resting) return;
  log::info("sleep timer: woken up");
  phase_ = Phase::Idle;
  if (loop_) loop_->stop();
  engine().setResting(false);
  engine().loadSceneAsync(core::scene::kHome);
}

void SleepTimer::setVeil(float alpha, bool takesTaps) {
  if (!veil) return;
  // A veil that takes taps stays active even at alpha 0, so a touch is caught from the very start
  // of the fade.
  veil->node().setActive(alpha > 0 || takesTaps);
  veil->color = Color{0, 0, 0, alpha};
  veil->raycastTarget = takesTaps;
}

void SleepTimer::onDestroy() {
  // Leaving the page by any way ends the rest.
  if (phase_ == Phase::Resting) engine().setResting(false);
}

void SleepTimer::visitFields(FieldVisitor& v) {
  v.field("page", page);
  v.field("veil", veil);
  v.field("minutes", minutes);
  v.field("dimTime", dimTime);
  v.field("dimAlpha", dimAlpha);
  v.field("fadeTime", fadeTime);
  v.field("loopVolume", loopVolume);
  v.field("loopFadeIn", loopFadeIn);
}

void SleepTimer::describe(FieldSink& out) const {
  out.field("phase", std::string(phaseName(phase_)));
  out.field("remaining", remaining_);
  out.field("resting", phase_ == Phase::Resting);
}

}  // namespace sw::listening
