// Audio sources: components that play a clip with a volume, looping or not, with a playback position that
// the mixer advances with game time. A node may carry several; they stop when their node is freed.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/audio_bus.h"
#include "platform/audio/audio_clip.h"
#include "platform/engine/component.h"

namespace sw::audio {

class AudioSource : public Behaviour<AudioSource> {
 public:
  SW_COMPONENT(AudioSource)

  AudioSource() = default;
  // A copy (template instantiation) takes the clip and the settings, not the playback.
  AudioSource(const AudioSource& other);
  ~AudioSource() override;

  // Sets the clip and cuts off what the source was playing; the position returns to 0.
  void setClip(AudioClipPtr clip);
  const AudioClipPtr& clip() const { return clip_; }
  // The mixer bus of the clip (see audio_bus.h), chosen when the clip is set.
  AudioBus bus() const { return bus_; }
  // 0..1 (clamped).
  float volume() const { return volume_; }
  void setVolume(float volume);
  bool loop() const { return loop_; }
  void setLoop(bool loop) { loop_ = loop; }
  // Plays the clip when the component starts (off unless set by the creator).
  bool playOnStart() const { return playOnStart_; }
  void setPlayOnStart(bool play) { playOnStart_ = play; }

  // Plays from the current position; a source that is playing, or stands at the end of its clip, starts
  // again from the beginning. Nothing happens without a clip of some length.
  void play();
  // Holds the position; play() or resume() go on from there.
  void pause();
  // Goes on after pause(); does nothing otherwise.
  void resume();
  // Stops and returns to the start.
  void stop();
  bool isPlaying() const { return state_ == State::Playing; }
  bool isPaused() const { return state_ == State::Paused; }

  // Playback position in seconds, 0..length. A clip that played to its end without looping stops with the
  // position at its length, until it is moved or played again.
  float position() const;
  double exactPosition() const;
  // Moves the playback position (clamped to 0..length); playing goes on from there.
  void setPosition(float seconds);

  // Adds the next `frames` frames of this source, resampled to `rate`, to out (stereo, interleaved) and
  // advances the position; the mixer calls this once per mixed span for every playing source.
  void mixInto(float* out, int frames, int rate);

  void describe(FieldSink& sink) const override;

  // Every source that exists (attached to a node), in creation order.
  static const std::vector<AudioSource*>& all();

 protected:
  void onCreate() override;
  void onStart() override;

 private:
  enum class State { Stopped, Playing, Paused };
  // Frame f of the clip as two channels, through a small window of decoded frames.
  void frameAt(int64_t f, float& left, float& right);

  AudioClipPtr clip_;
  AudioBus bus_ = AudioBus::Effects;
  float volume_ = 1;
  bool loop_ = false;
  bool playOnStart_ = false;
  State state_ = State::Stopped;
  // Playback position in frames of the clip; fractional while resampling.
  double pos_ = 0;
  bool registered_ = false;
  std::unique_ptr<ClipReader> reader_;
  int64_t readerPos_ = 0;
  std::vector<int16_t> window_;
  int64_t windowStart_ = 0;
  int64_t windowFrames_ = 0;
};

}  // namespace sw::audio
