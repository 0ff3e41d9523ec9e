/*
 * Turns quads, meshes and blob layers into one shared vertex and index array, with batches that
 * each cover a run of consecutive indices. Geometry is pushed first and its batch extended or
 * opened afterwards, because a batch finds its start by counting back from the end of the index
 * array. Passes refer to batches, and batches to surfaces and clips, by position, so these arrays
 * only grow until clear() empties them together.
 */
#include "platform/render/draw_list.h"

#include <algorithm>
#include <cmath>

namespace sw::render {
namespace {

// The clamp keeps a channel above 1 from wrapping; 0.5 gives 127.5, which rounds to 128.
uint8_t toByte(float c) { return uint8_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }

// Tests the flags in the same order as shadingOf, so that a quad with several flags set gets a
// mode that fits its batch. A counter-clockwise fill from Left gives 1 + 3 + 4 = 8.
float modeOf(const Quad& q) {
  if (q.distanceField) return 16;
  if (q.radialFill) return float(1 + int(q.fillOrigin) + (q.fillClockwise ? 0 : 4));
  if (q.cornerColors) return 32;
  return 0;
}

Shading shadingOf(const Quad& q) {
  if (q.distanceField) return Shading::Text;
  if (q.radialFill) return Shading::Radial;
  if (q.cornerColors) return Shading::Gradient;
  return Shading::Plain;
}

}  // namespace

Quad Quad::rect(float left, float bottom, float right, float top, const Mat4& transform) {
  Quad q;
  q.corners[0] = transform.transformPoint({left, bottom, 0});
  q.corners[1] = transform.transformPoint({right, bottom, 0});
  q.corners[2] = transform.transformPoint({right, top, 0});
  q.corners[3] = transform.transformPoint({left, top, 0});
  return q;
}

void DrawList::beginPass(const Mat4& viewProjection, std::optional<Color> clearColor, bool overlay) {
  passes_.push_back({viewProjection, clearColor, overlay, uint32_t(batches_.size()), 0});
  // A clip is in the units of its pass, so it cannot carry over into the next one.
  clip_ = -1;
}

void DrawList::setClip(std::optional<ClipRect> clip) {
  if (!clip) {
    clip_ = -1;
    return;
  }
  // Repeating the current clip keeps its index, so the next quad can still join the open batch.
  if (clip_ >= 0 && clips_[size_t(clip_)] == *clip) return;
  clips_.push_back(*clip);
  clip_ = int32_t(clips_.size() - 1);
}

void DrawList::ensurePass() {
  // Beginning the pass also resets the clip, so a clip set before any pass is dropped here.
  if (passes_.empty()) beginPass(Mat4::identity());
}

void DrawList::extendBatch(const Texture* texture, uint32_t count, Shading shading) {
  if (shapesFrom_ >= 0) {
    // The size test keeps the first shape of a new surface out of the previous surface's last
    // batch.
    if (shapeBatches_.size() > size_t(shapesFrom_) && shapeBatches_.back().texture == texture &&
        shapeBatches_.back().shading == shading) {
      shapeBatches_.back().indexCount += count;
      return;
    }
    shapeBatches_.push_back({texture, uint32_t(indices_.size()) - count, count, -1, -1, shading});
    return;
  }
  Pass& pass = passes_.back();
  // The count test keeps a new pass from extending the last pass's batch. Refusing a blob
  // surface's batch also keeps plain triangles from joining across the shape indices pushed before
  // it, which would break the run.
  if (pass.batchCount > 0 && batches_.back().texture == texture && batches_.back().surface < 0 &&
      batches_.back().clip == clip_ && batches_.back().shading == shading) {
    batches_.back().indexCount += count;
    return;
  }
  batches_.push_back({texture, uint32_t(indices_.size()) - count, count, -1, clip_, shading});
  ++pass.batchCount;
}

void DrawList::addQuad(const Quad& q) {
  pushQuad(q);
  extendBatch(q.texture, 6, shadingOf(q));
}

void DrawList::pushQuad(const Quad& q) {
  ensurePass();
  const uint32_t base = uint32_t(vertices_.size());
  const float us[4] = {q.uvMin.x, q.uvMax.x, q.uvMax.x, q.uvMin.x};
  const float vs[4] = {q.uvMin.y, q.uvMin.y, q.uvMax.y, q.uvMax.y};
  const float lx[4] = {0, 1, 1, 0};
  const float ly[4] = {0, 0, 1, 1};
  const uint8_t r = toByte(q.color.r), g = toByte(q.color.g), b = toByte(q.color.b), a = toByte(q.color.a);
  const float mode = modeOf(q);
  const float fill = q.distanceField ? q.dilate : std::clamp(q.fillAmount, 0.0f, 1.0f);
  // A glyph needs no position across its quad: that slot carries its softness.
  const float across[4] = {q.distanceField ? q.softness : lx[0], q.distanceField ? q.softness : lx[1],
                           q.distanceField ? q.softness : lx[2], q.distanceField ? q.softness : lx[3]};
  for (int i = 0; i < 4; ++i) {
    const Vec3 p = q.corners[i];
    if (q.cornerColors) {
      const Color& c = q.colors[i];
      vertices_.push_back({p.x,
                           p.y,
                           p.z,
                           us[i],
                           1.0f - vs[i],
                           {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)},
                           across[i],
                           ly[i],
                           fill,
                           mode});
    } else {
      vertices_.push_back({p.x, p.y, p.z, us[i], 1.0f - vs[i], {r, g, b, a}, across[i], ly[i], fill, mode});
    }
  }
  // Two triangles share the diagonal from bottom-left to top-right: with base 8 they are 8, 9, 10
  // and 8, 10, 11.
  for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices_.push_back(base + i);
}

void DrawList::beginBlobShapes() {
  ensurePass();
  shapesFrom_ = int64_t(shapeBatches_.size());
}

void DrawList::addBlobSurface(const Quad& surface, const BlobStyle& style) {
  const uint32_t first = shapesFrom_ >= 0 ? uint32_t(shapesFrom_) : uint32_t(shapeBatches_.size());
  shapesFrom_ = -1;
  surfaces_.push_back({first, uint32_t(shapeBatches_.size()) - first, style});
  Quad plain = surface;
  plain.radialFill = false;
  plain.distanceField = false;
  pushQuad(plain);
  Pass& pass = passes_.back();
  // Pushed directly, not through extendBatch, so that each surface keeps a batch of its own over
  // the 6 indices just added.
  batches_.push_back(
      {surface.texture, uint32_t(indices_.size()) - 6, 6, int32_t(surfaces_.size() - 1), clip_});
  ++pass.batchCount;
}

void DrawList::addMesh(std::span<const Vec3> positions, std::span<const Vec2> uvs,
                       std::span<const uint32_t> indices, const Mat4& model, Color color,
                       const Texture* texture) {
  ensurePass();
  const uint32_t base = uint32_t(vertices_.size());
  const uint8_t r = toByte(color.r), g = toByte(color.g), b = toByte(color.b), a = toByte(color.a);
  for (size_t i = 0; i < positions.size(); ++i) {
    const Vec3 p = model.transformPoint(positions[i]);
    const Vec2 uv = i < uvs.size() ? uvs[i] : Vec2{};
    vertices_.push_back({p.x, p.y, p.z, uv.x, 1.0f - uv.y, {r, g, b, a}, 0, 0, 1, 0});
  }
  uint32_t added = 0;
  // Triangles that name a vertex the mesh does not have are dropped, not drawn from stray memory.
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    if (indices[i] >= positions.size() || indices[i + 1] >= positions.size() ||
        indices[i + 2] >= positions.size())
      continue;
    for (size_t k = 0; k < 3; ++k) indices_.push_back(base + indices[i + k]);
    added += 3;
  }
  if (added) extendBatch(texture, added, Shading::Plain);
}

void DrawList::clear() {
  vertices_.clear();
  indices_.clear();
  batches_.clear();
  passes_.clear();
  shapeBatches_.clear();
  surfaces_.clear();
  clips_.clear();
  clip_ = -1;
  shapesFrom_ = -1;
  distortion = 0;
  background = {0, 0, 0, 1};
}

Mat4 canvasProjection(int screenWidth, int screenHeight) {
  const float w = kCanvasReferenceWidth;
  // A 1920 by 1080 screen gives 1536 * 1080 / 1920 = 864 units, so y runs from -432 to 432. A
  // width of 0 falls back to a square instead of dividing by zero.
  const float h = screenWidth > 0 ? w * float(screenHeight) / float(screenWidth) : w;
  return Mat4::ortho(-w / 2, w / 2, -h / 2, h / 2, -1000, 1000);
}

}  // namespace sw::render
