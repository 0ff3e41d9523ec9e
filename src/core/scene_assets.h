// The assets of one scene: pictures, sprites, sound clips and text files (stories, atlases) read once
// from the streaming assets and shared by everything in the scene that asks for the same path. They are
// freed when the scene ends, or earlier by releaseUnreferenced() once nothing else holds them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/engine/scene.h"
#include "platform/engine/texture.h"
#include "platform/engine/watch.h"
#include "platform/ui/sprite.h"

namespace sw::core {

class SceneAssets : public SceneService {
 public:
  // Turns the bytes of an MP3 file into a clip (a clip of length 0 when they are not audio).
  using AudioDecoder = std::function<audio::AudioClipPtr(const std::string& bytes, const std::string& name)>;
  // Loads PNG or JPEG bytes into the texture (which takes the picture's size); false when they are not a
  // picture.
  using ImageDecoder = std::function<bool(const std::string& bytes, Texture& into)>;

  explicit SceneAssets(Scene& scene);
  ~SceneAssets() override;

  // The cache of the scene, made on first use.
  static SceneAssets& of(Scene& scene) { return scene.service<SceneAssets>(); }

  // How pictures asked for with requestTexture are decoded: on the main thread when they are taken (the
  // default, tests), on the worker pool and taken once ready (the window), or on the worker pool and taken
  // at the next frame, waiting for them if need be (headless runs: the same frames every run).
  enum class Decoding { Inline, Background, BackgroundDeterministic };
  static void setDecoding(Decoding decoding);
  static Decoding decoding();

  // The picture at path. A missing or broken picture logs one line (once per path) and gives none. A
  // picture being decoded off the main thread is waited for.
  TexturePtr findTexture(const std::string& path);
  // Starts decoding the picture at path on the worker pool (in the background modes; nothing inline or
  // when it is cached or on its way already).
  void requestTexture(const std::string& path);
  // Whether findTexture(path) answers without waiting for a decoder.
  bool textureReady(const std::string& path) const;
  // The picture as a sprite (the whole texture, pivot in the centre). A missing picture gives a transparent
  // 1 x 1 sprite, so an image shows nothing instead of a plain rectangle.
  ui::SpritePtr sprite(const std::string& path);

  // How a picture of a page's build reaches the screen.
  enum class Arrival {
    // There in the first frame that shows it (waited for then, under the transition's cover).
    BeforeReveal,
    // Shown once decoded: a few frames later in the window, the frame after it was first shown headless.
    WhenDecoded,
    // Decoded only once asked for with request() (one character's pictures among ten, when it is found),
    // then handed over as one arriving when decoded; showing its user does not start it.
    WhenRequested,
  };
  // The picture at path for `user` (an image, a quad) of a page being built: the sprite at once, empty (it
  // draws nothing) until its pixels arrive, decoded on the worker pool. A picture needed before the reveal is
  // decoded from the first frame that shows `user` or a copy of it (active and not at scale 0 after the
  // starts or before the drawing), so that hidden panels cost nothing until they open, and that frame waits
  // for it; one arriving when decoded is decoded at once and handed over when ready (at most
  // kDeliveryBytesPerFrame of them a frame), headless at the second frame after the request. The same path
  // asked for again shares the sprite. Decoded inline (tests), it is the whole picture at once, as sprite().
  ui::SpritePtr spriteFor(const std::string& path, Node& user, Arrival arrival = Arrival::BeforeReveal);
  // Starts decoding the picture of a sprite given by spriteFor(..., WhenRequested); nothing for one on its
  // way, arrived or given otherwise.
  void request(const ui::SpritePtr& sprite);
  // Pictures given by spriteFor() whose pixels have not arrived yet.
  size_t picturesOnTheirWay() const { return shown_.size(); }
  static constexpr int64_t kDeliveryBytesPerFrame = int64_t(3) << 20;

  void onPhase(FramePhase phase, float dt) override;
  void onCopied(const CopyMap& copies) override;
  // The sound at path; a missing or broken file gives a clip of length 0 (and one log line).
  audio::AudioClipPtr clip(const std::string& path);
  // The text of a file (a story, an atlas); none when it is missing (one log line).
  std::shared_ptr<const std::string> text(const std::string& path);

  // Frees every asset that nothing outside this cache holds any more; returns how many were freed.
  size_t releaseUnreferenced();
  // Lets go of that picture (and its sprite) at once, as a page destroying a texture it loaded: it is freed
  // when its other holders let go too, and read afresh when asked for again.
  void release(const TexturePtr& texture);
  // Assets currently cached (found or not).
  size_t size() const;

  // Bytes of pixels (on the CPU, or on the GPU alone once drawn) and samples of every loaded asset still
  // alive, over every scene of the process (an asset that outlives its cache because something still holds
  // it counts until it is freed).
  static int64_t liveBytes();
  static int64_t liveAssets();

  // Decoders: MP3 and PNG/JPEG by default; tests may put others in (none restores the default).
  static void setAudioDecoder(AudioDecoder decoder);
  static void setImageDecoder(ImageDecoder decoder);
  static bool hasAudioDecoder();
  static bool hasImageDecoder();

  // Reads and decodes without caching: the picture, or none (with a log line naming the reason).
  static TexturePtr loadTexture(const std::string& path);
  static audio::AudioClipPtr loadClip(const std::string& path);

 private:
  struct Decode;
  // A picture given out by spriteFor() whose pixels are on their way.
  struct Shown {
    std::string path;
    TexturePtr texture;
    std::shared_ptr<ui::Sprite> sprite;
    std::vector<Watch<Node>> users;
    Arrival arrival = Arrival::BeforeReveal;
    // The decode, once a user has been shown, and the frame it was asked for in.
    std::shared_ptr<Decode> decode;
    uint64_t askedAtFrame = 0;
    // Bytes of pixels counted in liveBytes() once they arrive.
    std::shared_ptr<int64_t> bytes;
  };
  // Starts decoding the pictures whose users have been shown; hands over those due.
  void deliverShown(bool handOverDue);
  void startDecode(Shown& shown);
  void handOver(Shown& shown);
  void deliverNow(const std::string& path);

  Scene& scene_;
  std::vector<Shown> shown_;
  std::unordered_map<std::string, TexturePtr> textures_;
  // Pictures being decoded on the worker pool.
  std::unordered_map<std::string, std::shared_future<TexturePtr>> decoding_;
  std::unordered_map<std::string, ui::SpritePtr> sprites_;
  std::unordered_map<std::string, audio::AudioClipPtr> clips_;
  std::unordered_map<std::string, std::shared_ptr<const std::string>> texts_;
};

}  // namespace sw::core
