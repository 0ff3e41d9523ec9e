/*
 * Assigns clip paths to mixer buses and turns the stored switches into bus volumes of 1 or 0. A
 * later change writes the preference and sets the volume together, so the two agree.
 */
#include "home/sound_settings.h"

#include "core/content_records.h"
#include "platform/engine/log.h"
#include "platform/storage/preferences.h"

namespace sw::home {
namespace {
// Any bus but Music gets the effects key, so callers turn Voice away first.
const char* keyOf(audio::AudioBus bus) {
  return bus == audio::AudioBus::Music ? kMusicPreference : kEffectsPreference;
}
}  // namespace

void applySoundSettings() {
  // Cleared first, so a repeated call does not pile up rules.
  audio::clearBusRules();
  audio::addBusRule("sounds/histoires/", audio::AudioBus::Voice);
  audio::addBusRule("sounds/characters/", audio::AudioBus::Voice);
  audio::addBusRule("sounds/voix/", audio::AudioBus::Voice);
  audio::addBusRule(core::paths::kHomeMusic, audio::AudioBus::Music);
  audio::addBusRule(core::paths::kNightLightLoop, audio::AudioBus::Music);
  for (auto bus : {audio::AudioBus::Music, audio::AudioBus::Effects})
    audio::setBusVolume(bus, soundSetting(bus) ? 1.0f : 0.0f);
}

bool soundSetting(audio::AudioBus bus) {
  if (bus == audio::AudioBus::Voice) return true;
  // A preference not yet stored reads as 1, so sound starts on.
  return prefs::getInt(keyOf(bus), 1) != 0;
}

void setSoundSetting(audio::AudioBus bus, bool on) {
  if (bus == audio::AudioBus::Voice) return;
  prefs::setInt(keyOf(bus), on ? 1 : 0);
  audio::setBusVolume(bus, on ? 1.0f : 0.0f);
  log::info("settings: ", audio::busName(bus), on ? " on" : " off");
}

}  // namespace sw::home
