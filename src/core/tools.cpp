#include "core/tools.h"

#include <algorithm>
#include <cmath>

#include "core/read_list_saver.h"
#include "core/scene_assets.h"
#include "platform/analytics/analytics.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene.h"
#include "platform/image/image_codec.h"
#include "platform/storage/asset_source.h"
#include "platform/storage/storage.h"

namespace sw::core {

Tools* Tools::instance_ = nullptr;

void Tools::onCreate() { instance_ = this; }

void Tools::onStart() {
  // A story finished while the data folder refused its save gets one more try with every scene.
  ReadListSaver::onSceneStart();
}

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
  return size_t(
      std::count_if(pending_.begin(), pending_.end(), [](const RoutineHandle& p) { return p.running(); }));
}

RoutineHandle Tools::delay(float time, std::function<void()> callback, Component* owner) {
  if (owner) return track(scene().delay(time, std::move(callback), owner));
  return track(scene().delay(time, std::move(callback), &node()));
}

void Tools::killDelay(RoutineHandle handle) { handle.cancel(); }

void Tools::stopAllDelay() {
  for (auto& h : pending_) h.cancel();
  pending_.clear();
}

std::optional<std::string> Tools::readAsset(const std::string& file) { return storage::readTextAsset(file); }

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
  // A missing file was said once in the log by the asset cache; no callback, as for a failed request.
  auto text = SceneAssets::of(scene()).text(file);
  if (!text) return;
  if (callback) callback(*text);
}

void Tools::loadResourceAudio(const std::string& file, OnAudioLoaded callback, bool loop) {
  auto body = [](Scene* scene, std::string f, OnAudioLoaded cb, bool lp) -> Routine {
    co_await nextFrame();
    // Shared with every other user of the same sound in this scene.
    audio::AudioClipPtr clip = SceneAssets::of(*scene).clip(f);
    if (cb) cb(clip, lp);
  };
  track(scene().startRoutine(body(&scene(), file, std::move(callback), loop), &node()));
}

void Tools::loadResourceTexture(const std::string& file, int width, int height, OnTextureLoaded callback) {
  // Decoded off the main thread from now; taken at the next frame at the earliest (headless: exactly then).
  SceneAssets::of(scene()).requestTexture(file);
  auto body = [](Scene* scene, std::string f, int w, int h, OnTextureLoaded cb) -> Routine {
    co_await nextFrame();
    if (SceneAssets::decoding() == SceneAssets::Decoding::Background)
      while (!SceneAssets::of(*scene).textureReady(f)) co_await nextFrame();
    // Shared with every other user of the same picture in this scene; a missing one stays a blank texture of
    // the asked size.
    TexturePtr t = SceneAssets::of(*scene).findTexture(f);
    if (!t) {
      t = std::make_shared<Texture>(w, h);
      t->name = f;
    }
    if (cb) cb(t);
  };
  track(scene().startRoutine(body(&scene(), file, width, height, std::move(callback)), &node()));
}

std::string Tools::getAssetStreamPath(const std::string& file) const {
  // Desktop builds keep the assets in a plain folder; an Android build's package source answers with the
  // "jar:file://PACKAGE!/assets/" form instead.
  return "file://" + storage::join(storage::streamingAssetsPath(), file);
}

void Tools::setAudioDecoder(AudioDecoder decoder) { SceneAssets::setAudioDecoder(std::move(decoder)); }
void Tools::setImageDecoder(ImageDecoder decoder) { SceneAssets::setImageDecoder(std::move(decoder)); }

void Tools::trackGAScreen(const std::string& screen) { analytics::screen(screen); }
void Tools::trackGAEvent(const std::string& cat, const std::string& action) { analytics::event(cat, action); }

Vec3 Tools::angle2pos(Vec3 centerPoint, float rayon, float angle) {
  float a = angle / 180.0f * 3.1415927f;
  return {centerPoint.x + std::cos(a) * rayon, centerPoint.z + std::sin(a) * rayon, 0};
}

float Tools::pos2angle(Vec3 centerPoint, Vec3 position) {
  return std::atan2(centerPoint.z - position.z, centerPoint.x - position.x) * 57.295776f + 180.0f;
}

Pending<std::string> Tools::awaitJson(const std::string& file) {
  Pending<std::string> result;
  loadResourceJson(file, [result](const std::string& text) { result.resolve(text); });
  // A direct read that failed never calls back: the routine goes on with nothing.
  if (!result.done() && storage::join(storage::streamingAssetsPath(), file).find("://") == std::string::npos)
    result.resolve("");
  return result;
}

Pending<audio::AudioClipPtr> Tools::awaitAudio(const std::string& file) {
  Pending<audio::AudioClipPtr> result;
  loadResourceAudio(
      file, [result](audio::AudioClipPtr clip, bool) { result.resolve(std::move(clip)); }, false);
  return result;
}

Pending<std::shared_ptr<Texture>> Tools::awaitTexture(const std::string& file, int width, int height) {
  Pending<std::shared_ptr<Texture>> result;
  loadResourceTexture(file, width, height,
                      [result](std::shared_ptr<Texture> tex) { result.resolve(std::move(tex)); });
  return result;
}

RoutineHandle delayFor(Component& owner, float seconds, std::function<void()> callback) {
  if (Tools* tools = Tools::Instance()) return tools->delay(seconds, std::move(callback), &owner);
  return owner.callLater(seconds, std::move(callback));
}

RoutineHandle delayFor(Scene& page, double seconds, std::function<void()> callback) {
  return page.delay(seconds, std::move(callback));
}

}  // namespace sw::core
