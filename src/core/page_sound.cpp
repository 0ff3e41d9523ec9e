/*
 * Plays a page's sounds through one audio source on the page's node. initSound comes first, as it
 * creates the source that later calls play on. Loaded clips then pass through playWith, which
 * settles loop and volume, and on to playOn.
 */
#include "core/page_sound.h"

#include "core/tools.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"

namespace sw::core {

audio::AudioSource* addAudioSource(Node& node) {
  auto* source = node.addComponent<audio::AudioSource>();
  source->setPlayOnStart(false);
  return source;
}

void playOn(audio::AudioSource* source, const audio::AudioClipPtr& clip, bool loop, float volume) {
  if (!source) return;
  source->setClip(clip);
  source->setVolume(volume);
  source->setLoop(loop);
  source->play();
}

namespace {
void playWith(audio::AudioSource* source, const audio::AudioClipPtr& clip, bool loop,
              const PageSoundOptions& options) {
  if (!source) return;
  // neverLoop overrides the request, and the volume follows the result: a refused loop plays once
  // at the ordinary volume.
  const bool looping = loop && !options.neverLoop;
  playOn(source, clip, looping, looping ? options.loopVolume : options.volume);
  if (options.played) options.played(clip);
}
}  // namespace

audio::AudioSource* PageSound::initSound(Node& pageNode) {
  auto* source = addAudioSource(pageNode);
  source_ = Watch<audio::AudioSource>(source);
  return source;
}

void PageSound::playSound(const std::string& path, bool loop) {
  Tools* tools = Tools::Instance();
  if (!tools) {
    log::warn("playSound: no services object for ", path);
    return;
  }
  // The page may be gone when the clip arrives: play only on a source that still exists.
  Watch<audio::AudioSource> source = source_;
  // The callback holds its own copies of the watch and the options, so it does not need this
  // object when the clip arrives.
  tools->loadResourceAudio(
      path,
      [source, options = options_](const audio::AudioClipPtr& clip, bool lp) {
        playWith(source.get(), clip, lp, options);
      },
      loop);
}

void PageSound::onAudioLoaded(const audio::AudioClipPtr& clip, bool loop) {
  playWith(source_.get(), clip, loop, options_);
}

void PageSound::onAudioLoaded(const audio::AudioClipPtr& clip, bool loop, float volume) {
  PageSoundOptions options = options_;
  // Both volumes are set, so the given one applies whether or not the clip loops; options_ itself
  // stays unchanged.
  options.volume = options.loopVolume = volume;
  playWith(source_.get(), clip, loop, options);
}

}  // namespace sw::core
