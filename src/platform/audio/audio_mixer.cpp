#include "platform/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_source.h"
#include "platform/audio/device_output.h"

namespace sw::audio {

AudioMixer::AudioMixer(MixerConfig config) : config_(config), mode_(AudioOutputMode::Offline) {
  if (config_.sampleRate <= 0) config_.sampleRate = 44100;
  if (config_.mode == AudioOutputMode::Device) {
    device_ = DeviceOutput::open(config_.sampleRate, config_.deviceLatency);
    if (device_) mode_ = AudioOutputMode::Device;
  }
}

AudioMixer::~AudioMixer() = default;

void AudioMixer::onPhase(FramePhase phase, float dt) {
  if (phase == FramePhase::Events) advance(dt);
}

void AudioMixer::advance(double seconds) {
  if (!(seconds > 0)) return;
  // Frames follow the sum of the spans, so many short frames mix exactly as much as one long one.
  mixedTime_ += seconds;
  auto target = int64_t(std::llround(mixedTime_ * config_.sampleRate));
  int frames = int(std::max<int64_t>(0, target - framesMixed_));
  framesMixed_ += frames;
  // A copy: a source never goes away while mixing, but the list must not shift under the loop.
  std::vector<AudioSource*> sources = AudioSource::all();
  // Offline with nothing playing and nothing kept: silence costs nothing, however long the span.
  if (!capture_ && !device_ &&
      std::none_of(sources.begin(), sources.end(), [](AudioSource* s) { return s->isPlaying(); })) {
    lastPeak_ = 0;
    return;
  }
  buffer_.assign(size_t(frames) * kChannels, 0.f);
  for (AudioSource* s : sources)
    if (s->isPlaying() && s->isActiveAndEnabled()) s->mixInto(buffer_.data(), frames, config_.sampleRate);
  float peak = 0;
  for (float& v : buffer_) {
    v = std::clamp(v, -1.f, 1.f);
    peak = std::max(peak, std::fabs(v));
  }
  lastPeak_ = peak;
  if (capture_) captured_.insert(captured_.end(), buffer_.begin(), buffer_.end());
  if (device_) device_->write(buffer_.data(), frames);
}

AudioMixer* installAudioMixer(Engine& engine, MixerConfig config) {
  if (auto* existing = engine.system<AudioMixer>()) return existing;
  return engine.addSystem(std::make_unique<AudioMixer>(config));
}

}  // namespace sw::audio
