/*
 * Loads a numbered set of atlases and draws one of their frames at a time by rewriting a
 * four-corner mesh. init takes the node's mesh and starts the loads; each finished atlas calls
 * back, and the last one reveals the quad. A frame name is then looked up in the atlas tables,
 * quadOf turns the frame into corners and texture coordinates, and its picture goes to the
 * material. dispose drops the atlases and hides the quad.
 */
#include "choice/texture_packer_sprite.h"

#include <algorithm>

#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene.h"

namespace sw::choice {

// Mesh, renderer, atlases and ready state are left at their defaults, so the copy needs its own
// init before it can show named frames.
TexturePackerSprite::TexturePackerSprite(const TexturePackerSprite& o)
    : Behaviour(o),
      pixelsPerUnit(o.pixelsPerUnit),
      showOnLoad(o.showOnLoad),
      normals(o.normals),
      triangles(o.triangles) {}

void TexturePackerSprite::takeMesh() {
  auto* renderer = node().getComponent<ui::MeshRenderer>();
  if (!renderer) {
    log::error("TexturePackerSprite ", node().path(), ": no mesh renderer on the node");
    renderer = node().addComponent<ui::MeshRenderer>();
  }
  meshRenderer = renderer;
  if (!renderer->mesh) renderer->mesh = std::make_shared<ui::Mesh>();
  if (!renderer->material) renderer->material = ui::Material::create(ui::defaultShader());
  mesh = renderer->mesh;
  // The quad's arrays, allocated here once and rewritten in place for every frame.
  mesh->vertices.assign(vertices.begin(), vertices.end());
  mesh->uv.assign(uv.begin(), uv.end());
  mesh->normals.assign(normals.begin(), normals.end());
  mesh->triangles.assign(triangles.begin(), triangles.end());
  mesh->markChanged();
}

void TexturePackerSprite::init(const std::string& jsonPath, int jsonCount) {
  takeMesh();
  if (jsonPath.empty()) log::error("A valid JSON path must be set");
  if (jsonCount <= 0) log::error("A valid JSON count must be set");
  if (showOnLoad) meshRenderer->setEnabled(false);
  textures.clear();
  if (jsonCount <= 0) return;
  for (int i = 0; i < jsonCount; ++i) {
    std::string path = jsonPath;
    const std::string number = std::to_string(i);
    // The search resumes after the inserted digits, so with i = 2 "a{n}/b{n}.json" becomes
    // "a2/b2.json".
    for (size_t at = path.find("{n}"); at != std::string::npos; at = path.find("{n}", at + number.size()))
      path.replace(at, 3, number);
    auto atlas = std::make_unique<TexturePackerTexture>();
    // The load waits a frame before it does anything, so no callback comes before this loop has
    // filled the list; onJSONReady would otherwise judge a partial list.
    atlas->loadFromJSON(scene(), &node(), path, whileAlive(&TexturePackerSprite::onJSONReady));
    textures.push_back(std::move(atlas));
  }
}

const TexturePackerImage* TexturePackerSprite::getImage(std::string_view name) const {
  for (const auto& atlas : textures) {
    auto it = atlas->images.find(name);
    if (it != atlas->images.end()) return &it->second;
  }
  return nullptr;
}

void TexturePackerSprite::setImage(std::string_view name) {
  if (const TexturePackerImage* image = getImage(name)) {
    setImage(*image);
    shown_.assign(name);
    return;
  }
  // One line for the first frame missing: an animation longer than its atlases would otherwise log every
  // frame it shows.
  if (!reportedMissing_)
    log::warn("TexturePackerSprite ", node().path(), ": no atlas holds the frame ", name,
              " (further missing frames are not logged)");
  reportedMissing_ = true;
}

// At 100 pixels per unit a 200x100 source spans 2 by 1 units, and a 100x60 sprite trimmed at (50,
// 20) gets left -0.5, right 0.5, top 0.3 and bottom -0.3. The source and atlas sizes are divisors
// and must not be zero.
void TexturePackerSprite::quadOf(const TexturePackerImage& image, float pixelsPerUnit,
                                 std::array<Vec3, 4>& corners, std::array<Vec2, 4>& coords) {
  const float w = image.sourceSize.x, h = image.sourceSize.y;
  float sx, sy;
  if (pixelsPerUnit > 0) {
    sx = w / pixelsPerUnit;
    sy = h / pixelsPerUnit;
  } else if (w > h) {
    sx = 1;
    sy = h / w;
  } else {
    sx = w / h;
    sy = 1;
  }
  // The untrimmed source is centred on the node's origin.
  const float left = sx * (image.spriteSource.position.x / w - 0.5f);
  const float top = sy * (0.5f - image.spriteSource.position.y / h);
  const float right = left + image.spriteSource.size.x / w * sx;
  const float bottom = top - image.spriteSource.size.y / h * sy;
  // Bottom-left, top-right, bottom-right, top-left: the triangles index this order and share the
  // diagonal 0-1, and coords must match it.
  corners = {Vec3{left, bottom, 0}, Vec3{right, top, 0}, Vec3{right, bottom, 0}, Vec3{left, top, 0}};

  const float aw = image.textureSize.x, ah = image.textureSize.y;
  const float l = image.frame.position.x / aw;
  const float t = 1 - image.frame.position.y / ah;
  if (!image.rotated) {
    const float r = l + image.frame.size.x / aw;
    const float b = t - image.frame.size.y / ah;
    coords = {Vec2{l, b}, Vec2{r, t}, Vec2{r, b}, Vec2{l, t}};
  } else {
    // Turned by 90 degrees: the sprite takes "h" columns and "w" rows of the atlas.
    const float r = l + image.frame.size.y / aw;
    const float b = t - image.frame.size.x / ah;
    // The sprite's top edge runs down the right side of its atlas rectangle, so top-left takes (r,
    // t) and top-right (r, b).
    coords = {Vec2{l, t}, Vec2{r, b}, Vec2{l, b}, Vec2{r, t}};
  }
}

void TexturePackerSprite::setImage(const TexturePackerImage& image) {
  // The copies below do not resize the mesh arrays, so these must already have the quad's sizes.
  if (!mesh || mesh->vertices.size() != 4 || mesh->triangles.size() != 6) takeMesh();
  quadOf(image, pixelsPerUnit, vertices, uv);
  std::copy(vertices.begin(), vertices.end(), mesh->vertices.begin());
  std::copy(uv.begin(), uv.end(), mesh->uv.begin());
  std::copy(normals.begin(), normals.end(), mesh->normals.begin());
  std::copy(triangles.begin(), triangles.end(), mesh->triangles.begin());
  mesh->markChanged();
  if (meshRenderer && meshRenderer->material) meshRenderer->material->mainTexture = image.texture;
}

// Only the call that finds every atlas ready gets past the loop. An atlas that fails to load never
// calls, so a quad hidden by init stays hidden.
void TexturePackerSprite::onJSONReady() {
  for (const auto& atlas : textures)
    if (!atlas->isReady) return;
  isReady = true;
  if (meshRenderer) meshRenderer->setEnabled(true);
}

void TexturePackerSprite::dispose() {
  isReady = false;
  for (auto& atlas : textures) atlas->dispose();
  textures.clear();
  // The material would otherwise keep the last atlas picture alive; nothing is left to draw.
  if (meshRenderer) {
    if (meshRenderer->material) meshRenderer->material->mainTexture.reset();
    meshRenderer->setEnabled(false);
  }
}

void TexturePackerSprite::visitFields(FieldVisitor& v) {
  v.field("pixelsPerUnit", pixelsPerUnit);
  v.field("showOnLoad", showOnLoad);
  v.field("meshRenderer", meshRenderer);
  v.field("isReady", isReady);
}

void TexturePackerSprite::describe(FieldSink& out) const {
  out.field("textures", int(textures.size()));
  // The last name found by the by-name setImage; passing an image directly leaves it unchanged.
  out.field("image", shown_);
}

}  // namespace sw::choice
