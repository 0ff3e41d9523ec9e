/*
 * Plays a clip into the mixer's stereo buffer, resampling it to the output rate. Sources enter a
 * shared registry when created, and the mixer walks that list and calls mixInto on those that
 * play. mixInto moves pos_ and fetches samples through frameAt, which refills a window of decoded
 * frames from a reader opened on first need. Controls such as play and setPosition change only
 * state_ and pos_; frameAt notices a jump and seeks. Nothing takes a lock, so calls must not
 * overlap across threads.
 */
#include "platform/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_bus.h"
#include "platform/engine/field_sink.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"

namespace sw::audio {

namespace {
std::vector<AudioSource*>& registry() {
  static std::vector<AudioSource*> sources;
  return sources;
}
constexpr int kWindowFrames = 4096;
}  // namespace

const std::vector<AudioSource*>& AudioSource::all() { return registry(); }

// The copy has no registry entry, reader or window; it joins the list through its own onCreate.
AudioSource::AudioSource(const AudioSource& other)
    : Behaviour<AudioSource>(other),
      clip_(other.clip_),
      bus_(other.bus_),
      volume_(other.volume_),
      loop_(other.loop_),
      playOnStart_(other.playOnStart_) {}

AudioSource::~AudioSource() {
  if (registered_) {
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
  }
}

void AudioSource::onCreate() {
  // A second entry would have the source mixed twice per span and its position run at double
  // speed.
  if (!registered_) {
    registry().push_back(this);
    registered_ = true;
  }
}

void AudioSource::onStart() {
  if (playOnStart_) play();
}

void AudioSource::setClip(AudioClipPtr clip) {
  clip_ = std::move(clip);
  // Rules added later do not reach this clip until it is set again.
  bus_ = clip_ ? busOfClip(clip_->name()) : AudioBus::Effects;
  state_ = State::Stopped;
  pos_ = 0;
  // The reader and the window still belong to the old clip, whose frames frameAt would otherwise
  // play for the new one.
  reader_.reset();
  windowFrames_ = 0;
}

void AudioSource::setVolume(float volume) {
  volume_ = std::isnan(volume) ? 0.f : std::clamp(volume, 0.f, 1.f);
}

void AudioSource::play() {
  if (!clip_ || clip_->frames() == 0) {
    log::debug("audio: play without a clip on ", registered_ ? node().path() : std::string("?"));
    state_ = State::Stopped;
    return;
  }
  if (state_ == State::Playing || pos_ >= double(clip_->frames())) pos_ = 0;
  state_ = State::Playing;
}

void AudioSource::pause() {
  if (state_ == State::Playing) state_ = State::Paused;
}

void AudioSource::resume() {
  if (state_ == State::Paused) state_ = State::Playing;
}

void AudioSource::stop() {
  state_ = State::Stopped;
  pos_ = 0;
}

double AudioSource::exactPosition() const {
  if (!clip_ || clip_->sampleRate() <= 0) return 0;
  return pos_ / clip_->sampleRate();
}

float AudioSource::position() const { return float(exactPosition()); }

void AudioSource::setPosition(float seconds) {
  if (!clip_ || clip_->sampleRate() <= 0) return;
  if (std::isnan(seconds)) seconds = 0;
  double frame = std::clamp(double(seconds) * clip_->sampleRate(), 0.0, double(clip_->frames()));
  pos_ = frame;
}

void AudioSource::frameAt(int64_t f, float& left, float& right) {
  if (f < windowStart_ || f >= windowStart_ + windowFrames_) {
    if (!reader_) {
      reader_ = clip_->openReader();
      readerPos_ = 0;
    }
    if (f != readerPos_) {
      reader_->seek(f);
      readerPos_ = f;
    }
    window_.resize(size_t(kWindowFrames) * size_t(clip_->channels()));
    windowStart_ = f;
    windowFrames_ = reader_->read(window_.data(), kWindowFrames);
    readerPos_ += windowFrames_;
    // Nothing readable here: the frame is silence, while mixInto still moves pos_, so the clip
    // ends on time.
    if (windowFrames_ == 0) {
      left = right = 0;
      return;
    }
  }
  int ch = clip_->channels();
  const int16_t* s = window_.data() + size_t(f - windowStart_) * size_t(ch);
  constexpr float kScale = 1.0f / 32768.0f;
  left = s[0] * kScale;
  right = (ch > 1 ? s[1] : s[0]) * kScale;
}

void AudioSource::mixInto(float* out, int frames, int rate) {
  if (state_ != State::Playing || !clip_ || clip_->frames() == 0 || rate <= 0) return;
  const int64_t length = clip_->frames();
  // Clip frames per output frame: 0.5 for a 22050 Hz clip mixed at 44100 Hz.
  const double step = double(clip_->sampleRate()) / rate;
  const float gain = volume_ * busVolume(bus_);
  for (int i = 0; i < frames; ++i) {
    if (pos_ >= double(length)) {
      if (!loop_) break;
      // Keeps the overshoot: at 1000.5 in a clip of 1000 frames, play goes on at 0.5.
      pos_ = std::fmod(pos_, double(length));
    }
    auto f = int64_t(pos_);
    float frac = float(pos_ - double(f));
    float l0, r0;
    frameAt(f, l0, r0);
    float l = l0, r = r0;
    if (frac > 0) {
      // The last frame blends into frame 0 when looping and into itself otherwise.
      int64_t next = f + 1 < length ? f + 1 : (loop_ ? 0 : f);
      float l1, r1;
      frameAt(next, l1, r1);
      l = l0 + (l1 - l0) * frac;
      r = r0 + (r1 - r0) * frac;
    }
    // Added, not assigned, since sources share the buffer; the mixer clamps the sum.
    out[2 * i] += l * gain;
    out[2 * i + 1] += r * gain;
    pos_ += step;
  }
  // Checked again after the loop, as the last step may reach the end; isPlaying() is then false
  // without waiting for another span.
  if (pos_ >= double(length) && !loop_) {
    // Played to the end: stop there, keeping the position at the clip's length.
    pos_ = double(length);
    state_ = State::Stopped;
  } else if (pos_ >= double(length)) {
    pos_ = std::fmod(pos_, double(length));
  }
}

void AudioSource::describe(FieldSink& sink) const {
  sink.field("clip", clip_ ? clip_->name() : std::string());
  sink.field("length", clip_ ? clip_->length() : 0.f);
  sink.field("volume", volume_);
  sink.field("bus", busName(bus_));
  sink.field("loop", loop_);
  sink.field("isPlaying", isPlaying());
  sink.field("isPaused", isPaused());
  sink.field("time", position());
}

}  // namespace sw::audio
