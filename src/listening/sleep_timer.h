// The sleep timer of the listening page: after the story, the night light stays on for the minutes a parent
// chose with a calm loop, dims over the last minute, then the sound fades out, the screen goes black and the
// application rests until a touch, a key, a mouse move or a wheel turn, which brings back the home page. Off
// (the default) it does nothing.
#pragma once
#include "listening/ecoute_page_controller.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/component.h"
#include "platform/ui/image.h"

namespace sw::listening {

class SleepTimer : public Behaviour<SleepTimer> {
 public:
  SW_COMPONENT(SleepTimer)

  enum class Phase { Idle, NightLight, Dimming, FadingOut, Resting };

  // Scene references: the page (told the story's end) and the black veil over everything.
  Watch<EcoutePageController> page;
  Watch<ui::Image> veil;

  // The parents' choice (minutes; core::kSleepTimerOff, or 0 for right after the story), read at start.
  int minutes = -1;
  // Seconds of dimming before the end, the veil's alpha when it is over, the fade to black and silence.
  float dimTime = 60;
  float dimAlpha = 0.8f;
  float fadeTime = 10;
  // The loop's volume, and how long it takes to swell in.
  float loopVolume = 0.5f;
  float loopFadeIn = 4;

  Phase phase() const { return phase_; }
  // Seconds of night light left before the fade to black.
  float remaining() const { return remaining_; }

  // The story reached its end.
  void storyEnded();
  // A touch on the veil once the screen has started going black: wakes up and goes home.
  void onVeilPressed();

  void visitFields(FieldVisitor& v) override;
  void describe(FieldSink& out) const override;

 protected:
  void onStart() override;
  void onFrame(float dt) override;
  void onDestroy() override;

 private:
  void cancel();
  void startFade();
  void setVeil(float alpha, bool takesTaps);

  Phase phase_ = Phase::Idle;
  float remaining_ = 0;
  float fadeElapsed_ = 0;
  float fadeFromAlpha_ = 0;
  float fadeFromVolume_ = 0;
  float loopElapsed_ = 0;
  // The input system's activity count when the fade to black began: any input since wakes the page.
  uint64_t activityAtFade_ = 0;
  Watch<audio::AudioSource> loop_;
};

}  // namespace sw::listening
