// A textured quad that shows one named frame out of a set of sprite-sheet atlases, on the mesh of its node.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "choice/texture_packer_texture.h"
#include "platform/engine/component.h"
#include "platform/ui/mesh_renderer.h"

namespace sw::choice {

class TexturePackerSprite : public Behaviour<TexturePackerSprite> {
 public:
  SW_COMPONENT(TexturePackerSprite)
  TexturePackerSprite() = default;
  // A copy starts with no atlases and its own quad.
  TexturePackerSprite(const TexturePackerSprite& o);

  // Source pixels per scene unit; 0 or less makes the longest side of the source 1 unit.
  float pixelsPerUnit = 100;
  // Hides the quad while loading; it shows once every atlas is ready.
  bool showOnLoad = true;
  ui::MeshPtr mesh;
  Watch<ui::MeshRenderer> meshRenderer;
  // The atlases, in index order.
  std::vector<std::unique_ptr<TexturePackerTexture>> textures;
  std::array<Vec3, 4> vertices{};
  std::array<Vec3, 4> normals{Vec3{0, 0, -1}, Vec3{0, 0, -1}, Vec3{0, 0, -1}, Vec3{0, 0, -1}};
  std::array<Vec2, 4> uv{};
  std::array<uint32_t, 6> triangles{0, 1, 2, 0, 3, 1};
  bool isReady = false;

  // Loads jsonCount atlases; atlas i is jsonPath with every "{n}" replaced by i (relative to the streaming
  // assets).
  void init(const std::string& jsonPath, int jsonCount);
  // The frame of that name in the first atlas (in index order) that holds it, or none.
  const TexturePackerImage* getImage(std::string_view name) const;
  // Shows the named frame; a name no atlas holds keeps the current frame (logged once per name).
  void setImage(std::string_view name);
  void setImage(const TexturePackerImage& image);
  // Called by each atlas when it is ready.
  void onJSONReady();
  // Releases the atlas pictures.
  void dispose();

  // The quad of a frame: corners in index order and their texture coordinates.
  static void quadOf(const TexturePackerImage& image, float pixelsPerUnit, std::array<Vec3, 4>& corners,
                     std::array<Vec2, 4>& coords);

  void visitFields(FieldVisitor& v) override;
  // The atlases loaded and the frame shown.
  void describe(FieldSink& out) const override;

 private:
  // The renderer's mesh, sized once for the quad.
  void takeMesh();
  bool reportedMissing_ = false;
  std::string shown_;
};

}  // namespace sw::choice
