// Mixer buses: every source's sound goes through one bus (effects, music or voice) whose volume scales it.
// The bus follows the clip's name through rules the application sets; a clip no rule names is an effect.
#pragma once
#include <string>
#include <string_view>

namespace sw::audio {

enum class AudioBus { Effects = 0, Music = 1, Voice = 2 };
constexpr int kAudioBusCount = 3;

// 0..1 (clamped); every bus starts at 1.
void setBusVolume(AudioBus bus, float volume);
float busVolume(AudioBus bus);
// Clips whose name contains `part` play on `bus`; the first matching rule wins.
void addBusRule(std::string part, AudioBus bus);
void clearBusRules();
AudioBus busOfClip(std::string_view clipName);
const char* busName(AudioBus bus);

}  // namespace sw::audio
