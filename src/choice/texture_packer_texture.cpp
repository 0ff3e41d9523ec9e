#include "choice/texture_packer_texture.h"

#include <chrono>
#include <future>

#include "core/scene_assets.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/worker_pool.h"
#include "platform/json/json.h"
#include "platform/storage/asset_source.h"

namespace sw::choice {

namespace {

// A number of the table, or none when the key is missing or not a number.
std::optional<float> number(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<float>();
}

std::optional<TexturePackerFrame> rect(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) return std::nullopt;
  const Json& r = object[key];
  auto x = number(r, "x"), y = number(r, "y"), w = number(r, "w"), h = number(r, "h");
  if (!x || !y || !w || !h) return std::nullopt;
  return TexturePackerFrame{{*x, *y}, {*w, *h}};
}

std::optional<Vec2> size(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) return std::nullopt;
  auto w = number(object[key], "w"), h = number(object[key], "h");
  if (!w || !h) return std::nullopt;
  return Vec2{*w, *h};
}

// One line for an atlas whose frames lie outside its picture or have no size: such a frame shows a piece of
// the picture's edge, or nothing, and would otherwise do so silently.
void reportFramesOutside(const std::string& path, const TexturePackerTexture::Table& table,
                         const Texture& picture) {
  const float w = float(picture.width()), h = float(picture.height());
  size_t bad = 0;
  std::string first;
  for (const auto& [name, image] : table.frames) {
    const TexturePackerFrame& f = image.frame;
    // A rotated sprite takes h columns and w rows of the picture.
    const float fw = image.rotated ? f.size.y : f.size.x, fh = image.rotated ? f.size.x : f.size.y;
    const bool inside =
        f.position.x >= 0 && f.position.y >= 0 && f.position.x + fw <= w && f.position.y + fh <= h;
    if (inside && fw > 0 && fh > 0) continue;
    if (bad++ == 0) first = name;
  }
  if (bad > 0)
    log::warn("TexturePackerTexture: ", path, ": ", bad, " frame(s) lie outside its ", picture.width(), "x",
              picture.height(), " picture or have no size, the first ", first,
              "; they show a piece of the edge or nothing");
}

}  // namespace

std::optional<TexturePackerTexture::Table> TexturePackerTexture::readTable(std::string_view json,
                                                                           std::string_view what) {
  auto doc = parseJson(json, what);
  if (!doc) return std::nullopt;
  auto fail = [&](std::string_view why) -> std::optional<Table> {
    log::error("TexturePackerTexture: ", what, ": ", why);
    return std::nullopt;
  };
  if (!doc->is_object()) return fail("not a JSON object");
  Table table;
  const Json* meta = doc->contains("meta") ? &(*doc)["meta"] : nullptr;
  if (!meta || !meta->is_object() || !meta->contains("image") || !(*meta)["image"].is_string())
    return fail("no meta image");
  table.imageName = (*meta)["image"].get<std::string>();
  auto atlasSize = size(*meta, "size");
  if (!atlasSize) return fail("no meta size");
  table.textureSize = *atlasSize;
  if (!doc->contains("frames") || !(*doc)["frames"].is_object()) return fail("no frames");
  for (const auto& [name, entry] : (*doc)["frames"].items()) {
    TexturePackerImage image;
    auto frame = rect(entry, "frame");
    auto source = rect(entry, "spriteSourceSize");
    auto sourceSize = size(entry, "sourceSize");
    if (!frame || !source || !sourceSize || !entry.contains("rotated") || !entry["rotated"].is_boolean())
      return fail("frame " + name + " lacks a key");
    image.frame = *frame;
    image.spriteSource = *source;
    image.sourceSize = *sourceSize;
    image.textureSize = table.textureSize;
    image.rotated = entry["rotated"].get<bool>();
    table.frames.emplace_back(name, std::move(image));
  }
  return table;
}

std::string TexturePackerTexture::imagePath(const std::string& jsonPath, const std::string& imageName) {
  // The last run of characters other than "/" that ends in ".json" at the end of the path.
  constexpr std::string_view kSuffix = ".json";
  size_t start = jsonPath.find_last_of('/');
  start = start == std::string::npos ? 0 : start + 1;
  const size_t length = jsonPath.size() - start;
  if (length <= kSuffix.size() ||
      jsonPath.compare(jsonPath.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
    return jsonPath;
  return jsonPath.substr(0, start) + imageName;
}

RoutineHandle TexturePackerTexture::loadFromJSON(Scene& scene, Node* owner, const std::string& jsonPath,
                                                 OnReady callback) {
  auto body = [](TexturePackerTexture* self, std::string path, OnReady done) -> Routine {
    co_await nextFrame();
    auto text = storage::readTextAsset(path);
    if (!text) {
      log::error("TexturePackerTexture: cannot read ", path);
      co_return;
    }
    auto table = readTable(*text, path);
    if (!table) co_return;
    const std::string picturePath = imagePath(path, table->imageName);
    // Not kept in the scene's cache: releasing the atlas frees its picture at once. Decoded on the worker
    // pool (an atlas is several megabytes of pixels) and taken at the next frame, or once ready in the
    // window.
    using Decoding = core::SceneAssets::Decoding;
    const Decoding mode = core::SceneAssets::decoding();
    std::future<TexturePtr> decoding;
    if (mode != Decoding::Inline)
      decoding =
          WorkerPool::shared().run([picturePath] { return core::SceneAssets::loadTexture(picturePath); });
    co_await nextFrame();
    if (mode == Decoding::Background)
      while (decoding.wait_for(std::chrono::seconds(0)) != std::future_status::ready) co_await nextFrame();
    TexturePtr texture =
        mode == Decoding::Inline ? core::SceneAssets::loadTexture(picturePath) : decoding.get();
    // A missing or broken picture is logged by the loader; the atlas stays not ready and its sprite hidden.
    if (!texture) co_return;
    texture->name = table->imageName;
    reportFramesOutside(path, *table, *texture);
    self->images.clear();
    for (auto& [name, image] : table->frames) {
      image.texture = texture;
      self->images.insert_or_assign(name, std::move(image));
    }
    self->isReady = true;
    if (done) done();
  };
  loading_.cancel();
  loading_ = scene.startRoutine(body(this, jsonPath, std::move(callback)), owner);
  return loading_;
}

void TexturePackerTexture::dispose() {
  // Every frame holds the one atlas picture; dropping the last holder frees it.
  for (auto& [name, image] : images) image.texture.reset();
  images = {};
  // A load still running would fill the table again.
  loading_.cancel();
}

TexturePackerTexture::~TexturePackerTexture() { loading_.cancel(); }

}  // namespace sw::choice
