// The parents' sound settings: music and sound effects on or off, kept in the stored preferences and applied
// through the mixer's buses. Narration and the characters' names are voices, never muted by them.
#pragma once
#include "platform/audio/audio_bus.h"

namespace sw::home {

inline constexpr const char* kMusicPreference = "musicOn";
inline constexpr const char* kEffectsPreference = "soundOn";

// Names the clips of each bus and applies the stored switches; called once when the application starts.
void applySoundSettings();
bool soundSetting(audio::AudioBus bus);
// Stores the switch and applies it at once.
void setSoundSetting(audio::AudioBus bus, bool on);

}  // namespace sw::home
