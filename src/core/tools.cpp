#include "core/tools.h"

#include <algorithm>
#include <cmath>

#include "platform/analytics/analytics.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene.h"
#include "platform/image/image_codec.h"
#include "platform/storage/asset_source.h"
#include "platform/storage/storage.h"

namespace sw::app {

Tools* Tools::instance_ = nullptr;
Tools::AudioDecoder Tools::audioDecoder_;
Tools::ImageDecoder Tools::imageDecoder_;

void Tools::onCreate() { instance_ = this; }

void Tools::onDestroy() {
  stopAllDelay();
  if (instance_ == this) instance_ = nullptr;
}

RoutineHandle Tools::track(RoutineHandle h) {
  std::erase_if(pending_, [](const RoutineHandle& p) { return !p.running(); });
  if (h.running()) pending_.push_back(h);
  return h;
}

size_t Tools::pendingCount() const {
  return size_t(std::count_if(pending_.begin(), pending_.end(), [](const RoutineHandle& p) { return p.running(); }));
}

RoutineHandle Tools::delay(float time, std::function<void()> callback) {
  return track(scene().delay(time, std::move(callback), &node()));
}

void Tools::killDelay(RoutineHandle handle) { handle.cancel(); }

void Tools::stopAllDelay() {
  for (auto& h : pending_) h.cancel();
  pending_.clear();
}

std::optional<std::string> Tools::readAsset(const std::string& file) { return storage::readAsset(file); }

void Tools::loadResourceJson(const std::string& file, OnJsonLoaded callback) {
  std::string joined = storage::join(storage::streamingAssetsPath(), file);
  if (joined.find("://") != std::string::npos) {
    auto body = [](std::string f, OnJsonLoaded cb) -> Routine {
      co_await nextFrame();
      std::string text = readAsset(f).value_or("");
      if (cb) cb(text);
    };
    track(scene().startRoutine(body(file, std::move(callback)), &node()));
    return;
  }
  auto text = readAsset(file);
  if (!text) {
    log::error("loadResourceJson: cannot read ", file);
    return;
  }
  if (callback) callback(*text);
}

void Tools::loadResourceAudio(const std::string& file, OnAudioLoaded callback, bool loop) {
  auto body = [](std::string f, OnAudioLoaded cb, bool lp) -> Routine {
    co_await nextFrame();
    audio::AudioClipPtr clip;
    auto file = audioDecoder_ ? std::nullopt : storage::assetSource().filePath(f);
    if (file) {
      // From the file, so that a long narration streams instead of keeping its whole MP3 in memory.
      clip = audio::AudioClip::load(*file);
    } else {
      auto bytes = readAsset(f);
      if (!bytes) log::warn("loadResourceAudio: cannot read ", f);
      clip = audioDecoder_ ? audioDecoder_(bytes.value_or(""), f) : audio::AudioClip::decode(bytes.value_or(""), f);
    }
    if (cb) cb(clip, lp);
  };
  track(scene().startRoutine(body(file, std::move(callback), loop), &node()));
}

void Tools::loadResourceTexture(const std::string& file, int width, int height, OnTextureLoaded callback) {
  auto tex = std::make_shared<Texture>(width, height);
  tex->name = file;
  auto body = [](std::string f, std::shared_ptr<Texture> t, OnTextureLoaded cb) -> Routine {
    co_await nextFrame();
    auto bytes = readAsset(f);
    if (!bytes) {
      log::warn("loadResourceTexture: cannot read ", f);
    } else if (imageDecoder_) {
      if (!imageDecoder_(*bytes, *t)) log::warn("loadResourceTexture: ", f, " is not a picture");
    } else {
      auto data = reinterpret_cast<const uint8_t*>(bytes->data());
      if (auto image = image::decodeImage({data, bytes->size()}, f))
        t->setPixels(image->width, image->height, std::move(image->rgba));
    }
    if (cb) cb(t);
  };
  track(scene().startRoutine(body(file, std::move(tex), std::move(callback)), &node()));
}

std::string Tools::getAssetStreamPath(const std::string& file) const {
  // Desktop builds keep the assets in a plain folder; an Android build's package source answers with the
  // "jar:file://PACKAGE!/assets/" form instead.
  return "file://" + storage::join(storage::streamingAssetsPath(), file);
}

void Tools::trackGAScreen(const std::string& screen) { analytics::screen(screen); }
void Tools::trackGAEvent(const std::string& cat, const std::string& action) { analytics::event(cat, action); }

Vec3 Tools::angle2pos(Vec3 centerPoint, float rayon, float angle) {
  float a = angle / 180.0f * 3.1415927f;
  return {centerPoint.x + std::cos(a) * rayon, centerPoint.z + std::sin(a) * rayon, 0};
}

float Tools::pos2angle(Vec3 centerPoint, Vec3 position) {
  return std::atan2(centerPoint.z - position.z, centerPoint.x - position.x) * 57.295776f + 180.0f;
}

}  // namespace sw::app
