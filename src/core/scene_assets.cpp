#include "core/scene_assets.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>

#include "platform/engine/engine.h"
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

// A picture's decode, run by whoever needs it first: a pool thread, or the main thread when it must wait for
// a picture the pool has not begun yet.
struct SceneAssets::Decode {
  explicit Decode(std::string p) : path(std::move(p)) {}
  std::string path;
  std::atomic<bool> claimed{false};
  std::promise<TexturePtr> promise;
  std::shared_future<TexturePtr> result = promise.get_future().share();

  void run() {
    if (claimed.exchange(true)) return;
    try {
      promise.set_value(loadTexture(path));
    } catch (...) {
      promise.set_exception(std::current_exception());
    }
  }
  bool ready() const { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  TexturePtr take() {
    run();
    try {
      return result.get();
    } catch (const std::exception& e) {
      log::warn("picture ", path, " could not be decoded: ", e.what());
      return nullptr;
    }
  }
};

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
  // Nothing reads a page's pictures back: once drawn, their pixels live on the GPU alone.
  tex->gpuOnly = true;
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
  if (!shown_.empty()) deliverNow(path);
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
  if (!shown_.empty()) deliverNow(path);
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

ui::SpritePtr SceneAssets::spriteFor(const std::string& path, Node& user, Arrival arrival) {
  if (decoding() == Decoding::Inline) return sprite(path);
  if (auto it = sprites_.find(path); it != sprites_.end()) {
    // Asked for already: one more user of the same picture.
    for (Shown& s : shown_) {
      if (s.path != path) continue;
      s.users.emplace_back(&user);
      // Decoded already if another user shows it soon; there in the first frame that shows it if one needs
      // it.
      if (arrival == Arrival::BeforeReveal) s.arrival = arrival;
      if (arrival == Arrival::WhenDecoded && !s.decode) startDecode(s);
    }
    return it->second;
  }
  // Decoded for another use already (or on its way there): taken as it is.
  if (textures_.count(path) || decoding_.count(path)) return sprite(path);
  Shown s;
  s.path = path;
  s.arrival = arrival;
  s.users.emplace_back(&user);
  s.bytes = std::make_shared<int64_t>(0);
  auto empty = std::make_shared<Texture>();
  empty->name = path;
  Texture* raw = empty.get();
  // Counted in liveBytes() from its arrival to its last holder.
  s.texture = TexturePtr(raw, [held = std::move(empty), bytes = s.bytes](Texture*) mutable {
    held.reset();
    if (*bytes == 0) return;
    gLiveBytes -= *bytes;
    gLiveAssets -= 1;
  });
  s.sprite = std::make_shared<ui::Sprite>();
  s.sprite->texture = s.texture;
  s.sprite->name = path;
  textures_.emplace(path, s.texture);
  sprites_.emplace(path, s.sprite);
  // Shown soon: decoded from now on.
  if (arrival == Arrival::WhenDecoded) startDecode(s);
  ui::SpritePtr out = s.sprite;
  shown_.push_back(std::move(s));
  return out;
}

void SceneAssets::onPhase(FramePhase phase, float) {
  if (shown_.empty()) return;
  // After the starts, the pages have hidden what they do not show at first: the pictures of what is shown
  // begin decoding then, and are handed over before the frame is drawn.
  if (phase == FramePhase::AfterStarts) deliverShown(false);
  if (phase == FramePhase::BeforeRender) deliverShown(true);
}

void SceneAssets::onCopied(const CopyMap& copies) {
  for (Shown& s : shown_) {
    const size_t users = s.users.size();
    for (size_t i = 0; i < users; ++i) {
      Node* original = s.users[i].get();
      Node* copy = copies.map(original);
      if (copy && copy != original) s.users.emplace_back(copy);
    }
  }
}

namespace {

// Active, and not shrunk to nothing (panels wait at scale 0 for their opening).
bool showing(const Node& node) {
  for (const Node* n = &node; n; n = n->parent()) {
    const Vec3 scale = n->localScale();
    if (!n->activeSelf() || scale.x == 0 || scale.y == 0) return false;
  }
  return true;
}

}  // namespace

void SceneAssets::startDecode(Shown& s) {
  s.decode = std::make_shared<Decode>(s.path);
  s.askedAtFrame = scene_.engine().frameCount();
  // What a frame waits for goes before everything the pool has not begun.
  WorkerPool::shared().run([decode = s.decode] { decode->run(); }, s.arrival == Arrival::BeforeReveal
                                                                       ? WorkerPool::Priority::Urgent
                                                                       : WorkerPool::Priority::Normal);
}

void SceneAssets::deliverShown(bool handOverDue) {
  const uint64_t frame = scene_.engine().frameCount();
  for (Shown& s : shown_) {
    if (s.decode || s.arrival == Arrival::WhenRequested) continue;
    std::erase_if(s.users, [](const Watch<Node>& u) { return !u; });
    if (std::any_of(s.users.begin(), s.users.end(), [](const Watch<Node>& u) { return showing(*u.get()); }))
      startDecode(s);
  }
  if (!handOverDue) return;
  const bool window = decoding() == Decoding::Background;
  int64_t budget = kDeliveryBytesPerFrame;
  for (auto it = shown_.begin(); it != shown_.end();) {
    bool due = false;
    if (it->decode) {
      if (it->arrival == Arrival::BeforeReveal)
        due = true;
      else if (window)
        due = budget > 0 && it->decode->ready();
      else
        due = frame >= it->askedAtFrame + 2;  // headless: two frames after the request, waited for if need be
    }
    if (!due) {
      ++it;
      continue;
    }
    handOver(*it);
    if (it->arrival != Arrival::BeforeReveal) budget -= *it->bytes;
    it = shown_.erase(it);
  }
}

void SceneAssets::request(const ui::SpritePtr& sprite) {
  if (!sprite) return;
  for (Shown& s : shown_)
    if (s.sprite == sprite && !s.decode) startDecode(s);
}

void SceneAssets::handOver(Shown& s) {
  if (!s.decode) s.decode = std::make_shared<Decode>(s.path);
  TexturePtr decoded = s.decode->take();
  if (!decoded || decoded->width() <= 0 || decoded->height() <= 0) return;
  const int w = decoded->width(), h = decoded->height();
  s.texture->smooth = decoded->smooth;
  s.texture->gpuOnly = decoded->gpuOnly;
  s.texture->setPixels(w, h, std::move(decoded->editPixels()));
  *s.bytes = int64_t(s.texture->pixels().size());
  counted(*s.bytes);
  s.sprite->width = float(w);
  s.sprite->height = float(h);
}

void SceneAssets::deliverNow(const std::string& path) {
  auto it = std::find_if(shown_.begin(), shown_.end(), [&](const Shown& s) { return s.path == path; });
  if (it == shown_.end()) return;
  handOver(*it);
  shown_.erase(it);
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
  // JSON texts are small: a huge one is refused (logged) before it is read.
  if (auto bytes = storage::readTextAsset(path)) {
    int64_t size = int64_t(bytes->size());
    made = tracked(std::make_shared<const std::string>(std::move(*bytes)), size);
  } else if (!storage::assetExists(path)) {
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
  std::erase_if(shown_, [&](const Shown& s) { return s.texture == texture; });
  std::erase_if(sprites_, [&](const auto& e) { return e.second && e.second->texture == texture; });
  std::erase_if(textures_, [&](const auto& e) { return e.second == texture; });
}

size_t SceneAssets::size() const {
  return textures_.size() + sprites_.size() + clips_.size() + texts_.size();
}

}  // namespace sw::core
