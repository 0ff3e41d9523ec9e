/*
 * Holds a volume for each audio bus and assigns clips to buses by parts of their names, all in
 * process-wide state.
 */
#include "platform/audio/audio_bus.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace sw::audio {
namespace {
std::array<float, kAudioBusCount> volumes{1, 1, 1};
std::vector<std::pair<std::string, AudioBus>>& rules() {
  static std::vector<std::pair<std::string, AudioBus>> r;
  return r;
}
}  // namespace

void setBusVolume(AudioBus bus, float volume) {
  // std::clamp would let a NaN through, so it becomes silence here.
  volumes[size_t(bus)] = std::isnan(volume) ? 0.f : std::clamp(volume, 0.f, 1.f);
}
float busVolume(AudioBus bus) { return volumes[size_t(bus)]; }

void addBusRule(std::string part, AudioBus bus) { rules().emplace_back(std::move(part), bus); }
void clearBusRules() { rules().clear(); }

// The first matching rule wins, so a narrower part must be added before a broader one; a clip
// without a match goes to Effects.
AudioBus busOfClip(std::string_view clipName) {
  for (const auto& [part, bus] : rules())
    if (clipName.find(part) != std::string_view::npos) return bus;
  return AudioBus::Effects;
}

const char* busName(AudioBus bus) {
  switch (bus) {
    case AudioBus::Music:
      return "music";
    case AudioBus::Voice:
      return "voice";
    default:
      return "effects";
  }
}

}  // namespace sw::audio
