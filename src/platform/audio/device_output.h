// The sound device of window runs: SDL2 audio fed from the main thread through SDL's queue.
#pragma once
#include <cstdint>
#include <memory>

namespace sw::audio {

class DeviceOutput {
 public:
  // The default device with stereo float samples at `rate`; null (logged) when none can be opened.
  static std::unique_ptr<DeviceOutput> open(int rate, double latency);
  ~DeviceOutput();
  DeviceOutput(const DeviceOutput&) = delete;
  DeviceOutput& operator=(const DeviceOutput&) = delete;

  // Queues frames (stereo, interleaved); keeps the queue near the latency the device was opened with.
  void write(const float* samples, int frames);

 private:
  DeviceOutput() = default;
  uint32_t device_ = 0;
  int rate_ = 0;
  double latency_ = 0;
};

}  // namespace sw::audio
