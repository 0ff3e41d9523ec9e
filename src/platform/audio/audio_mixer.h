// The mixer: every playing audio source summed into one stereo output, in step with game time. In window
// runs the output is the sound device; in headless runs (and where no device opens) it is offline, so the
// positions and ends of clips follow the deterministic clock exactly.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/engine.h"

namespace sw::audio {

enum class AudioOutputMode { Offline, Device };

struct MixerConfig {
  AudioOutputMode mode = AudioOutputMode::Offline;
  // Output frames per second.
  int sampleRate = 44100;
  // Device output: sound queued ahead of the device, in seconds.
  double deviceLatency = 0.06;
};

class DeviceOutput;

class AudioMixer : public System {
 public:
  static constexpr int kChannels = 2;

  explicit AudioMixer(MixerConfig config = {});
  ~AudioMixer() override;

  // Mixes the span of game time that the frame advanced, at the start of the frame.
  void onPhase(FramePhase phase, float dt) override;
  // Mixes the next `seconds` of every playing source into the output.
  void advance(double seconds);

  // The output in use: Offline when the device was asked for but could not be opened.
  AudioOutputMode mode() const { return mode_; }
  int sampleRate() const { return config_.sampleRate; }
  int64_t framesMixed() const { return framesMixed_; }

  // Offline QA: keeps every mixed frame (stereo, interleaved, -1..1) while on.
  void setCapture(bool on) { capture_ = on; }
  const std::vector<float>& captured() const { return captured_; }
  void clearCapture() { captured_.clear(); }
  // The highest absolute sample of the last mixed span.
  float lastPeak() const { return lastPeak_; }

 private:
  MixerConfig config_;
  AudioOutputMode mode_;
  std::unique_ptr<DeviceOutput> device_;
  double mixedTime_ = 0;
  int64_t framesMixed_ = 0;
  std::vector<float> buffer_;
  bool capture_ = false;
  std::vector<float> captured_;
  float lastPeak_ = 0;
};

// Adds a mixer to the engine (the host does this once, choosing the output) and returns it.
AudioMixer* installAudioMixer(Engine& engine, MixerConfig config = {});

}  // namespace sw::audio
