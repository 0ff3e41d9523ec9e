#include "core/scene_assets.h"

#include <atomic>
#include <chrono>

#include "platform/engine/log.h"
#include "platform/engine/worker_pool.h"
#include "platform/image/image_codec.h"
#include "platform/storage/asset_source.h"

namespace sw::core {

namespace {

std::atomic<int64_t> gLiveBytes{0};
std::atomic<int64_t> gLiveAssets{0};
SceneAssets::AudioDecoder gAudioDecoder;
SceneAssets::ImageDecoder gImageDecoder;
std::atomic<SceneAssets::Decoding> gDecoding{SceneAssets::Decoding::Inline};

void counted(int64_t bytes) {
  gLiveBytes += bytes;
  gLiveAssets += 1;
}

// Shares the asset under a pointer whose last copy gives its bytes back to the tally.
template <class T>
std::shared_ptr<T> tracked(std::shared_ptr<T> asset, int64_t bytes) {
  if (!asset) return asset;
  counted(bytes);
  T* raw = asset.get();
  return std::shared_ptr<T>(raw, [held = std::move(asset), bytes](T*) mutable {
    held.reset();
    gLiveBytes -= bytes;
    gLiveAssets -= 1;
  });
}

}  // namespace

SceneAssets::SceneAssets(Scene& scene) : scene_(scene) {}
// Decodes still on their way finish on the pool and are dropped there.
SceneAssets::~SceneAssets() = default;

void SceneAssets::setDecoding(Decoding decoding) { gDecoding = decoding; }
SceneAssets::Decoding SceneAssets::decoding() { return gDecoding.load(); }

int64_t SceneAssets::liveBytes() { return gLiveBytes.load(); }
int64_t SceneAssets::liveAssets() { return gLiveAssets.load(); }
void SceneAssets::setAudioDecoder(AudioDecoder decoder) { gAudioDecoder = std::move(decoder); }
void SceneAssets::setImageDecoder(ImageDecoder decoder) { gImageDecoder = std::move(decoder); }
bool SceneAssets::hasAudioDecoder() { return bool(gAudioDecoder); }
bool SceneAssets::hasImageDecoder() { return bool(gImageDecoder); }

TexturePtr SceneAssets::loadTexture(const std::string& path) {
  auto bytes = storage::readAsset(path);
  if (!bytes) {
    log::warn("picture ", path, " is missing");
    return nullptr;
  }
  auto tex = std::make_shared<Texture>();
  tex->name = path;
  if (gImageDecoder) {
    if (!gImageDecoder(*bytes, *tex)) {
      log::warn("picture ", path, " is not a picture");
      return nullptr;
    }
  } else {
    auto data = reinterpret_cast<const uint8_t*>(bytes->data());
    auto image = image::decodeImage({data, bytes->size()}, path);  // logs why it failed
    if (!image) return nullptr;
    tex->setPixels(image->width, image->height, std::move(image->rgba));
  }
  const auto bytesHeld = int64_t(tex->pixels().size());
  return tracked(std::move(tex), bytesHeld);
}

audio::AudioClipPtr SceneAssets::loadClip(const std::string& path) {
  audio::AudioClipPtr clip;
  auto file = gAudioDecoder ? std::nullopt : storage::assetSource().filePath(path);
  if (file) {
    // From the file, so that a long narration streams instead of keeping its whole MP3 in memory.
    clip = audio::AudioClip::load(*file);
  } else {
    auto bytes = storage::readAsset(path);
    if (!bytes) log::warn("sound ", path, " is missing");
    // A missing sound is said once, above; the real decoder would only say it again.
    if (gAudioDecoder)
      clip = gAudioDecoder(bytes.value_or(""), path);
    else if (bytes)
      clip = audio::AudioClip::decode(*bytes, path);
  }
  if (!clip) clip = audio::AudioClip::empty(path);
  const auto bytesHeld = int64_t(clip->memoryBytes());
  return tracked(std::move(clip), bytesHeld);
}

TexturePtr SceneAssets::findTexture(const std::string& path) {
  auto it = textures_.find(path);
  if (it != textures_.end()) return it->second;
  TexturePtr tex;
  if (auto pending = decoding_.find(path); pending != decoding_.end()) {
    tex = pending->second.get();
    decoding_.erase(pending);
  } else {
    tex = loadTexture(path);
  }
  textures_.emplace(path, tex);
  return tex;
}

void SceneAssets::requestTexture(const std::string& path) {
  if (decoding() == Decoding::Inline || textures_.count(path) || decoding_.count(path)) return;
  decoding_.emplace(path, WorkerPool::shared().run([path] { return loadTexture(path); }).share());
}

bool SceneAssets::textureReady(const std::string& path) const {
  auto pending = decoding_.find(path);
  return pending == decoding_.end() ||
         pending->second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

ui::SpritePtr SceneAssets::sprite(const std::string& path) {
  auto it = sprites_.find(path);
  if (it != sprites_.end()) return it->second;
  auto tex = findTexture(path);
  std::shared_ptr<ui::Sprite> made;
  if (tex) {
    made = ui::Sprite::fromTexture(tex);
  } else {
    auto empty = std::make_shared<Texture>(1, 1);  // transparent black
    empty->name = path + " (missing)";
    made = ui::Sprite::fromTexture(std::move(empty));
  }
  made->name = path;
  sprites_.emplace(path, made);
  return made;
}

audio::AudioClipPtr SceneAssets::clip(const std::string& path) {
  auto it = clips_.find(path);
  if (it != clips_.end()) return it->second;
  auto made = loadClip(path);
  clips_.emplace(path, made);
  return made;
}

std::shared_ptr<const std::string> SceneAssets::text(const std::string& path) {
  auto it = texts_.find(path);
  if (it != texts_.end()) return it->second;
  std::shared_ptr<const std::string> made;
  if (auto bytes = storage::readAsset(path)) {
    int64_t size = int64_t(bytes->size());
    made = tracked(std::make_shared<const std::string>(std::move(*bytes)), size);
  } else {
    log::warn("file ", path, " is missing");
  }
  texts_.emplace(path, made);
  return made;
}

size_t SceneAssets::releaseUnreferenced() {
  size_t freed = 0;
  auto sweep = [&freed](auto& map) {
    for (auto it = map.begin(); it != map.end();) {
      if (!it->second || it->second.use_count() == 1) {
        if (it->second) ++freed;
        it = map.erase(it);
      } else {
        ++it;
      }
    }
  };
  // Sprites first: an unused sprite is what keeps its texture referenced.
  sweep(sprites_);
  sweep(textures_);
  sweep(clips_);
  sweep(texts_);
  if (freed) log::debug("scene ", scene_.name(), ": released ", freed, " unused assets");
  return freed;
}

void SceneAssets::release(const TexturePtr& texture) {
  if (!texture) return;
  std::erase_if(sprites_, [&](const auto& e) { return e.second && e.second->texture == texture; });
  std::erase_if(textures_, [&](const auto& e) { return e.second == texture; });
}

size_t SceneAssets::size() const {
  return textures_.size() + sprites_.size() + clips_.size() + texts_.size();
}

}  // namespace sw::core
