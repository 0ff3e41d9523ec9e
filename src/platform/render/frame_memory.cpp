/*
 * Finds which parts of the window differ from the last frame by comparing a draw list with a
 * stored copy of an earlier one. remember() replaces that copy, so a list must be compared before
 * it is remembered. changes() first demands equal batches, passes and indices, then turns each
 * changed triangle into pixel boxes at its old and new place, while same() only answers yes or no.
 * Both comparisons write shared scratch storage although they are const, so they must not run at
 * the same time on one object.
 */
#include "platform/render/frame_memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/render/fisheye.h"

namespace sw::render {
namespace {

// `anyTexture`: the same batches but for the textures they draw (compared on their own as TextureStates).
bool sameBatches(const std::vector<DrawList::Batch>& a, const std::vector<DrawList::Batch>& b,
                 bool anyTexture = false) {
  // Equal sizes let the loop index both lists with one counter.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if ((!anyTexture && a[i].texture != b[i].texture) || a[i].firstIndex != b[i].firstIndex ||
        a[i].indexCount != b[i].indexCount || a[i].surface != b[i].surface || a[i].clip != b[i].clip ||
        a[i].shading != b[i].shading)
      return false;
  return true;
}

bool samePasses(const std::vector<DrawList::Pass>& a, const std::vector<DrawList::Pass>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    // The same bits: a frame is kept only when its matrices are exactly the last frame's.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    if (std::memcmp(a[i].viewProjection.m, b[i].viewProjection.m, sizeof a[i].viewProjection.m) != 0 ||
        a[i].clearColor != b[i].clearColor || a[i].overlay != b[i].overlay ||
        a[i].firstBatch != b[i].firstBatch || a[i].batchCount != b[i].batchCount)
      return false;
  return true;
}

bool sameSurfaces(const std::vector<DrawList::Surface>& a, const std::vector<DrawList::Surface>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const BlobStyle &s = a[i].style, &t = b[i].style;
    if (a[i].firstShapeBatch != b[i].firstShapeBatch || a[i].shapeBatchCount != b[i].shapeBatchCount ||
        s.threshold != t.threshold || s.softness != t.softness || s.outlineWidth != t.outlineWidth ||
        !(s.outlineColor == t.outlineColor))
      return false;
  }
  return true;
}

// Vertices are plain floats and bytes without padding: compared as bytes (a -0 against a 0 only draws once
// more).
template <class T>
bool sameBytes(const std::vector<T>& a, const std::vector<T>& b) {
  // The empty test comes first because the data pointer of an empty vector may be null, which
  // memcmp does not accept.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Nine floats and four colour bytes make 9 * 4 + 4 = 40; a new field has to change this number and
// be added to vertexMoved in changes().
static_assert(sizeof(DrawVertex) == 40, "DrawVertex is compared as bytes: it must have no padding");

bool perspective(const Mat4& m) { return m.m[3] != 0 || m.m[7] != 0 || m.m[11] != 0; }

// The pixels a triangle covers, with two pixels of margin for rounding; through the resting lens its edges
// bow outwards, so points along them count too.
PixelBox triangleBox(const DrawVertex& a, const DrawVertex& b, const DrawVertex& c, const Mat4& vp,
                     float aspect, float lens, int width, int height) {
  float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
  const DrawVertex* v[3] = {&a, &b, &c};
  // Without a lens the edges stay straight and the three corners are enough. With one, each edge
  // is sampled at 0, 1/4, 1/2 and 3/4; its end is the start of the next edge.
  const int steps = lens > 0 ? 4 : 1;
  for (int e = 0; e < 3; ++e) {
    const Vec3 p = vp.transformPoint({v[e]->x, v[e]->y, v[e]->z});
    const Vec3 q = vp.transformPoint({v[(e + 1) % 3]->x, v[(e + 1) % 3]->y, v[(e + 1) % 3]->z});
    for (int k = 0; k < steps; ++k) {
      const float t = float(k) / float(steps);
      const Vec2 s = fisheyeScreenPoint({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t}, aspect, lens);
      minX = std::min(minX, s.x), maxX = std::max(maxX, s.x);
      minY = std::min(minY, s.y), maxY = std::max(maxY, s.y);
    }
  }
  auto px = [](float ndc, int size, int margin, bool up) {
    // The clamp to -2..2 keeps the conversion to int in range for far-off points. On a width of
    // 800, an x of 0 maps to 400, so it gives 398 as a low edge and 402 as a high one. A triangle
    // well off the screen has both edges clamped to the same border and so covers nothing.
    const float at = (std::clamp(ndc, -2.0f, 2.0f) + 1) / 2 * float(size);
    return std::clamp(int(up ? std::ceil(at) : std::floor(at)) + margin, 0, size);
  };
  return {px(minX, width, -2, false), px(minY, height, -2, false), px(maxX, width, 2, true),
          px(maxY, height, 2, true)};
}

// Declared ahead because addBox and shrinkTo call each other. This ends because every join takes
// two boxes out and puts one back.
void addBox(std::vector<PixelBox>& boxes, PixelBox box, size_t most);

// Joins the pair whose union adds the least area until at most `most` are left.
void shrinkTo(std::vector<PixelBox>& boxes, size_t most) {
  // `most` must be at least 1, since a lone box has no partner to join.
  while (boxes.size() > most) {
    size_t bi = 0, bj = 1;
    int64_t best = INT64_MAX;
    for (size_t i = 0; i < boxes.size(); ++i)
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        // The pixels a join would cover needlessly: two 10 by 10 boxes side by side with a gap of
        // 10 unite to 30 by 10, so the extra is 300 - 100 - 100 = 100.
        const int64_t extra = unite(boxes[i], boxes[j]).area() - boxes[i].area() - boxes[j].area();
        if (extra < best) best = extra, bi = i, bj = j;
      }
    const PixelBox joined = unite(boxes[bi], boxes[bj]);
    // The higher index goes first, because erasing the lower one would shift it.
    boxes.erase(boxes.begin() + std::ptrdiff_t(bj));
    boxes.erase(boxes.begin() + std::ptrdiff_t(bi));
    // Added through addBox and not pushed, since the union may now meet a third box.
    addBox(boxes, joined, most);
  }
}

// Keeps `boxes` few and apart: a box that meets another joins it, and past `most` the cheapest pair joins.
void addBox(std::vector<PixelBox>& boxes, PixelBox box, size_t most) {
  if (box.empty()) return;
  for (size_t i = 0; i < boxes.size();) {
    if (!intersect(boxes[i], box).empty()) {
      box = unite(box, boxes[i]);
      boxes.erase(boxes.begin() + std::ptrdiff_t(i));
      // The grown box may meet boxes already passed over, so the search starts again.
      i = 0;
    } else {
      ++i;
    }
  }
  boxes.push_back(box);
  shrinkTo(boxes, most);
}

}  // namespace

// Boxes that lie apart give a low edge beyond the high one, which addBox detects with empty().
PixelBox intersect(PixelBox a, PixelBox b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

PixelBox unite(PixelBox a, PixelBox b) {
  // An empty box must not stretch the union towards its own coordinates.
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

FrameMemory::Change FrameMemory::changes(const DrawList& list, int width, int height, float lensStrength,
                                         std::vector<PixelBox>& regions) const {
  regions.clear();
  changedBatches_.clear();
  // Above the baked limit the post pass draws the lens with its blur, which the triangle boxes do
  // not account for, so even an identical list counts as changed.
  if (!valid_ || width != width_ || height != height_ || list.distortion != distortion_ ||
      !(list.background == background_) || list.distortion > kBakedLensLimit)
    return Change::All;
  // Textures are left out here because a changed one only affects its own batches. Equal indices
  // and vertex counts are what let the code below compare vertex i with the old vertex i.
  if (!sameBatches(list.batches(), batches_, true) ||
      !sameBatches(list.shapeBatches(), shapeBatches_, true) || !samePasses(list.passes(), passes_) ||
      !sameSurfaces(list.surfaces(), surfaces_) || list.clips() != clips_ ||
      !sameBytes(list.indices(), indices_) || list.vertices().size() != vertices_.size())
    return Change::All;
  texturesOf(list, scratch_);
  changedBatches_.assign(list.batches().size(), 0);
  if (sameBytes(list.vertices(), vertices_) && scratch_ == textures_) return Change::None;

  const std::vector<DrawVertex>& now = list.vertices();
  const std::vector<uint32_t>& idx = list.indices();
  const float aspect = float(width) / float(std::max(height, 1));
  // While the boxes are gathered a few more are kept than are given back, so that nearby ones join well.
  std::vector<PixelBox>& boxes = regions;
  // Compares floats by value, so a zero that only changed its sign does not count as moved,
  // although sameBytes above tells the two apart.
  auto vertexMoved = [&](uint32_t i) {
    const DrawVertex& a = now[i];
    const DrawVertex& b = vertices_[i];
    return a.x != b.x || a.y != b.y || a.z != b.z || a.u != b.u || a.v != b.v ||
           std::memcmp(a.rgba, b.rgba, sizeof a.rgba) != 0 || a.localX != b.localX || a.localY != b.localY ||
           a.fill != b.fill || a.mode != b.mode;
  };
  // Both where a triangle is now and where it was.
  auto addTriangle = [&](uint32_t at, const Mat4& vp, float lens) {
    const uint32_t a = idx[at], b = idx[at + 1], c = idx[at + 2];
    addBox(boxes, triangleBox(now[a], now[b], now[c], vp, aspect, lens, width, height), 2 * kMaxRegions);
    addBox(boxes, triangleBox(vertices_[a], vertices_[b], vertices_[c], vp, aspect, lens, width, height),
           2 * kMaxRegions);
  };
  // The range is one of positions in the index array, not of vertices.
  auto rangeChanged = [&](uint32_t first, uint32_t count) {
    for (uint32_t i = first; i < first + count; ++i)
      if (vertexMoved(idx[i])) return true;
    return false;
  };
  // texturesOf lists the shape batches after the pass batches: with 5 pass batches, shape batch 2
  // has its state at entry 7.
  const size_t shapeTextures = list.batches().size();
  bool anyPerspective = false;
  for (const auto& pass : list.passes()) {
    // Overlay passes are drawn undistorted, so their boxes must not go through the lens.
    const float lens = pass.overlay ? 0 : lensStrength;
    for (uint32_t bi = pass.firstBatch; bi < pass.firstBatch + pass.batchCount; ++bi) {
      const auto& batch = list.batches()[bi];
      // A changed texture affects every triangle of the batch, even where no vertex moved.
      bool whole = !(scratch_[bi] == textures_[bi]);
      if (batch.surface >= 0) {
        // A shape anywhere in a blob layer changes its field, hence its surface: the surface's rectangle.
        const DrawList::Surface& s = list.surfaces()[size_t(batch.surface)];
        for (uint32_t k = s.firstShapeBatch; !whole && k < s.firstShapeBatch + s.shapeBatchCount; ++k) {
          const auto& shape = list.shapeBatches()[k];
          whole = !(scratch_[shapeTextures + k] == textures_[shapeTextures + k]) ||
                  rangeChanged(shape.firstIndex, shape.indexCount);
        }
      }
      if (!whole && !rangeChanged(batch.firstIndex, batch.indexCount)) continue;
      changedBatches_[bi] = 1;
      // Not boxed simply: the whole frame is drawn (the other batches' flags are still found).
      if (perspective(pass.viewProjection)) anyPerspective = true;
      // Boxes are of no more use once a perspective pass has changed, but the loop goes on to flag
      // the remaining batches.
      if (anyPerspective) continue;
      for (uint32_t t = batch.firstIndex; t + 2 < batch.firstIndex + batch.indexCount; t += 3)
        if (whole || vertexMoved(idx[t]) || vertexMoved(idx[t + 1]) || vertexMoved(idx[t + 2]))
          addTriangle(t, pass.viewProjection, lens);
    }
  }
  if (anyPerspective) {
    boxes.clear();
    return Change::Most;
  }
  // Gathering allowed twice this many boxes; the cheapest pairs are joined down to the final
  // limit.
  shrinkTo(boxes, kMaxRegions);
  // Reached when the changed triangles cover no pixel of the window, or when only the signs of
  // zeros differ. Batch flags may still be set in the first case.
  if (boxes.empty()) return Change::None;
  int64_t area = 0;
  for (const PixelBox& b : boxes) area += b.area();
  // The boxes do not overlap, so their summed area is the number of pixels to redraw. Past this
  // share of the window the regions are dropped and only the batch flags remain for the caller.
  if (double(area) > kWholeShare * double(width) * double(height)) {
    boxes.clear();
    return Change::Most;
  }
  return Change::Regions;
}

// Records version, smooth flag and size beside the pointer, so that a texture altered in place is
// noticed. A batch without a texture still gets an entry, which keeps positions in step with the
// batches.
void FrameMemory::texturesOf(const DrawList& list, std::vector<TextureState>& out) {
  out.clear();
  auto add = [&](const Texture* t) {
    if (t)
      out.push_back({t, t->version(), t->smooth, t->width(), t->height()});
    else
      out.push_back({nullptr, 0, false, 0, 0});
  };
  for (const auto& b : list.batches()) add(b.texture);
  for (const auto& b : list.shapeBatches()) add(b.texture);
}

// Unlike changes(), this has no distortion limit, so a frame with a strong lens can still match.
// The large index and vertex arrays are compared only after the cheaper tests pass.
bool FrameMemory::same(const DrawList& list, int width, int height) const {
  if (!valid_ || width != width_ || height != height_ || list.distortion != distortion_ ||
      !(list.background == background_))
    return false;
  if (!sameBatches(list.batches(), batches_) || !sameBatches(list.shapeBatches(), shapeBatches_) ||
      !samePasses(list.passes(), passes_) || !sameSurfaces(list.surfaces(), surfaces_) ||
      list.clips() != clips_)
    return false;
  if (!sameBytes(list.indices(), indices_) || !sameBytes(list.vertices(), vertices_)) return false;
  texturesOf(list, scratch_);
  return scratch_ == textures_;
}

// Copies the contents, so the caller may clear and refill its list afterwards. The stored texture
// pointers are only compared later, not followed.
void FrameMemory::remember(const DrawList& list, int width, int height) {
  valid_ = true;
  width_ = width;
  height_ = height;
  distortion_ = list.distortion;
  background_ = list.background;
  vertices_.assign(list.vertices().begin(), list.vertices().end());
  indices_.assign(list.indices().begin(), list.indices().end());
  batches_.assign(list.batches().begin(), list.batches().end());
  shapeBatches_.assign(list.shapeBatches().begin(), list.shapeBatches().end());
  passes_.assign(list.passes().begin(), list.passes().end());
  surfaces_.assign(list.surfaces().begin(), list.surfaces().end());
  clips_.assign(list.clips().begin(), list.clips().end());
  texturesOf(list, textures_);
}

}  // namespace sw::render
