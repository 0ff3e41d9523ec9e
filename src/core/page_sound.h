// The sound pattern of pages and panels: one audio source on the page's node, clips loaded through the
// services object and played on it, cutting off what it played before.
#pragma once
#include <string>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/component.h"

namespace sw::core {

class PageSound {
 public:
  // Adds the page's audio source to its node, not playing at creation.
  audio::AudioSource* initSound(Node& pageNode);
  // Loads the clip through the services object and plays it when it arrives.
  void playSound(const std::string& path, bool loop);
  // Sets the clip, volume 1 (or the given volume), looping as asked, and plays it.
  void onAudioLoaded(const audio::AudioClipPtr& clip, bool loop, float volume = 1.0f);
  audio::AudioSource* audioSource() const { return source_.get(); }

 private:
  Watch<audio::AudioSource> source_;
};

// Adds one more audio source (a second, independent channel of a page).
audio::AudioSource* addAudioSource(Node& node);
// Plays a clip on a source as the pattern does; nothing when the source is gone.
void playOn(audio::AudioSource* source, const audio::AudioClipPtr& clip, bool loop, float volume);

}  // namespace sw::core
