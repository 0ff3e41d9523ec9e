// The sound pattern of pages and panels: one audio source on the page's node, clips loaded through the
// services object and played on it, cutting off what it played before.
#pragma once
#include <functional>
#include <string>
#include <utility>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/component.h"

namespace sw::core {

// How a page plays its clips; the defaults are the plain pattern (volume 1, looping as asked).
struct PageSoundOptions {
  float volume = 1.0f;
  // The volume of a looping clip (a page's music).
  float loopVolume = 1.0f;
  // Plays every clip once, whatever the caller asked.
  bool neverLoop = false;
  // Told of each clip as it is played, an empty one too (the pages that log a clip's length).
  std::function<void(const audio::AudioClipPtr&)> played;
};

class PageSound {
 public:
  PageSound() = default;
  explicit PageSound(PageSoundOptions options) : options_(std::move(options)) {}

  // Adds the page's audio source to its node, not playing at creation.
  audio::AudioSource* initSound(Node& pageNode);
  // Loads the clip through the services object and plays it when it arrives (nothing once the page's
  // node is gone).
  void playSound(const std::string& path, bool loop);
  // Sets the clip, the volume of the options (or the given one), looping as asked, and plays it.
  void onAudioLoaded(const audio::AudioClipPtr& clip, bool loop);
  void onAudioLoaded(const audio::AudioClipPtr& clip, bool loop, float volume);
  audio::AudioSource* audioSource() const { return source_.get(); }

 private:
  PageSoundOptions options_;
  Watch<audio::AudioSource> source_;
};

// Adds one more audio source (a second, independent channel of a page).
audio::AudioSource* addAudioSource(Node& node);
// Plays a clip on a source as the pattern does; nothing when the source is gone.
void playOn(audio::AudioSource* source, const audio::AudioClipPtr& clip, bool loop, float volume);

}  // namespace sw::core
