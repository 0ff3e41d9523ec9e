// The services object of every scene: delayed calls, content loading from the streaming assets with
// callbacks, analytics hits, and the two angle helpers.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/pending.h"
#include "platform/engine/routine.h"
#include "platform/engine/texture.h"

namespace sw::core {

class Tools : public Behaviour<Tools> {
 public:
  SW_COMPONENT(Tools)

  using OnJsonLoaded = std::function<void(const std::string& json)>;
  using OnAudioLoaded = std::function<void(audio::AudioClipPtr clip, bool loop)>;
  using OnTextureLoaded = std::function<void(std::shared_ptr<Texture> tex)>;
  // Turns the bytes of an MP3 file into a clip (a clip of length 0 when they are not audio).
  using AudioDecoder = std::function<audio::AudioClipPtr(const std::string& bytes, const std::string& name)>;
  // Loads PNG or JPEG bytes into the texture (which takes the picture's size); false when they are not a
  // picture.
  using ImageDecoder = std::function<bool(const std::string& bytes, Texture& into)>;

  static Tools* Instance() { return instance_; }

  // Runs callback once after time seconds of game time, never inside this call. With an owner, the call is
  // dropped when the owner is destroyed first (a page's delays end with the page).
  RoutineHandle delay(float time, std::function<void()> callback, Component* owner = nullptr);
  void killDelay(RoutineHandle handle);
  // Cancels every delayed call and every load still pending on this object.
  void stopAllDelay();

  // Direct reads call back before returning; a "://" location is fetched and calls back on a later frame
  // (with empty text when it fails). A missing file is logged and never calls back.
  void loadResourceJson(const std::string& file, OnJsonLoaded callback);
  // Always call back on a later frame, also when the file is missing (an empty clip, a blank texture of the
  // asked size). Clips and pictures come from the scene's asset cache, shared with other users of the path.
  void loadResourceAudio(const std::string& file, OnAudioLoaded callback, bool loop);
  void loadResourceTexture(const std::string& file, int width, int height, OnTextureLoaded callback);
  // The same loads for routines: `std::string text = co_await tools->awaitJson(file);`. Content that cannot
  // be loaded gives empty text, an empty clip, a 4 x 4 texture (and the load's log line).
  Pending<std::string> awaitJson(const std::string& file);
  Pending<audio::AudioClipPtr> awaitAudio(const std::string& file);
  Pending<std::shared_ptr<Texture>> awaitTexture(const std::string& file, int width, int height);
  // The location of a streaming asset: an in-package URL on Android, a file URL elsewhere.
  std::string getAssetStreamPath(const std::string& file) const;

  void trackGAScreen(const std::string& screen);
  void trackGAEvent(const std::string& cat, const std::string& action);

  static Vec3 angle2pos(Vec3 centerPoint, float rayon, float angle);
  static float pos2angle(Vec3 centerPoint, Vec3 position);

  // Decoders: MP3 and PNG/JPEG by default; tests may put others in (none restores the default).
  static void setAudioDecoder(AudioDecoder decoder);
  static void setImageDecoder(ImageDecoder decoder);

  size_t pendingCount() const;

 protected:
  void onCreate() override;
  void onStart() override;
  void onDestroy() override;

 private:
  RoutineHandle track(RoutineHandle h);
  // The bytes of a streaming asset, or none (missing, unreadable, or a path leaving the folder).
  static std::optional<std::string> readAsset(const std::string& file);

  std::vector<RoutineHandle> pending_;
  static Tools* instance_;
};

// A delayed call of the scene's services object that belongs to `owner`: dropped when the owner is destroyed
// first. In a scene without a services object, the owner's own delayed call.
RoutineHandle delayFor(Component& owner, float seconds, std::function<void()> callback);
// A delayed call that belongs to the page itself rather than to one of its components (a transition's last
// step, a save's retry): dropped when the scene ends.
RoutineHandle delayFor(Scene& page, double seconds, std::function<void()> callback);

}  // namespace sw::core
