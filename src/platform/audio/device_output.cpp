#include "platform/audio/device_output.h"

#include <SDL.h>

#include <vector>

#include "platform/engine/log.h"

namespace sw::audio {

std::unique_ptr<DeviceOutput> DeviceOutput::open(int rate, double latency) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log::warn("audio: no sound system (", SDL_GetError(), "); sound is mixed offline");
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = nullptr;
  SDL_AudioSpec have{};
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    log::warn("audio: cannot open a sound device (", SDL_GetError(), "); sound is mixed offline");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  std::unique_ptr<DeviceOutput> out(new DeviceOutput());
  out->device_ = id;
  out->rate_ = rate;
  out->latency_ = latency;
  SDL_PauseAudioDevice(id, 0);
  log::info("audio: sound device open, ", have.freq, " Hz, ", int(have.channels), " channels");
  return out;
}

DeviceOutput::~DeviceOutput() {
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void DeviceOutput::write(const float* samples, int frames) {
  const Uint32 frameBytes = 2 * sizeof(float);
  const auto target = Uint32(latency_ * rate_) * frameBytes;
  Uint32 queued = SDL_GetQueuedAudioSize(device_);
  // Ran dry (first frames, or a stall): put the latency back as silence so the next frames do not crackle.
  if (queued == 0) {
    std::vector<float> silence(size_t(target / sizeof(float)), 0.f);
    SDL_QueueAudio(device_, silence.data(), target);
  } else if (queued > 8 * target) {
    // Game time ran ahead of the device by far; drop the backlog rather than lag behind the picture.
    SDL_ClearQueuedAudio(device_);
  }
  if (frames > 0 && SDL_QueueAudio(device_, samples, Uint32(frames) * frameBytes) != 0)
    log::debug("audio: queueing failed: ", SDL_GetError());
}

}  // namespace sw::audio
