// One sprite-sheet atlas: the JSON-hash frame table and the atlas picture it names, loaded from the
// streaming assets over a few frames.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "choice/texture_packer_image.h"
#include "platform/engine/routine.h"

namespace sw {
class Node;
class Scene;
}  // namespace sw

namespace sw::choice {

// Frame names hashed as text views, so that looking a frame up needs no copy of its name.
struct FrameNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
using FrameTable = std::unordered_map<std::string, TexturePackerImage, FrameNameHash, std::equal_to<>>;

class TexturePackerTexture {
 public:
  using OnReady = std::function<void()>;

  TexturePackerTexture() = default;
  TexturePackerTexture(const TexturePackerTexture&) = delete;
  TexturePackerTexture& operator=(const TexturePackerTexture&) = delete;
  // Ends a load still running.
  ~TexturePackerTexture();

  bool isReady = false;
  FrameTable images;

  // Starts the loading routine on the scene, owned by owner (it ends with it). jsonPath is relative to the
  // streaming assets; the callback runs once the table and the picture are both in.
  RoutineHandle loadFromJSON(Scene& scene, Node* owner, const std::string& jsonPath, OnReady callback);
  // Frees the atlas picture and forgets every frame.
  void dispose();

  // The parts of an atlas file the loader needs; none (with one log line naming what) when a key is missing.
  struct Table {
    std::string imageName;
    Vec2 textureSize;
    // Frames in document order; textures not set yet.
    std::vector<std::pair<std::string, TexturePackerImage>> frames;
  };
  static std::optional<Table> readTable(std::string_view json, std::string_view what);
  // The atlas picture's path: the last "NAME.json" component of jsonPath replaced by imageName.
  static std::string imagePath(const std::string& jsonPath, const std::string& imageName);

 private:
  RoutineHandle loading_;
};

}  // namespace sw::choice
