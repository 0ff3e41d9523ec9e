/*
 * Decides whether a draw list would give the picture already drawn, by comparing it with copies
 * kept from the last frame. The renderer asks same() before drawing and calls remember()
 * afterwards; its render() calls forget() on the way, so a remember() made before drawing would be
 * undone. Textures are compared by a short record of their state, not by their pixels.
 */
#include "platform/render/frame_memory.h"

#include <cstring>

namespace sw::render {
namespace {

// A field added to Batch that affects the picture has to be compared here too, or a frame that
// differs only in it is taken for the old one.
bool sameBatches(const std::vector<DrawList::Batch>& a, const std::vector<DrawList::Batch>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].texture != b[i].texture || a[i].firstIndex != b[i].firstIndex ||
        a[i].indexCount != b[i].indexCount || a[i].surface != b[i].surface || a[i].clip != b[i].clip)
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

// A NaN threshold, softness or outline width is unequal even to itself, so such a list is drawn
// again rather than skipped.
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
  // Equal sizes come first so that memcmp stays within both arrays; empty vectors skip it because
  // their data() may be null.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Position, u and v, colour bytes, then four more floats: 12 + 8 + 4 + 16 = 40.
static_assert(sizeof(DrawVertex) == 40, "DrawVertex is compared as bytes: it must have no padding");

}  // namespace

// One entry per batch, then one per shape batch; a null texture gets a blank entry. The version
// shows new pixels behind an unchanged pointer.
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

bool FrameMemory::same(const DrawList& list, int width, int height) const {
  if (!valid_ || width != width_ || height != height_ || list.distortion != distortion_ ||
      !(list.background == background_))
    return false;
  if (!sameBatches(list.batches(), batches_) || !sameBatches(list.shapeBatches(), shapeBatches_) ||
      !samePasses(list.passes(), passes_) || !sameSurfaces(list.surfaces(), surfaces_) ||
      list.clips() != clips_)
    return false;
  if (!sameBytes(list.indices(), indices_) || !sameBytes(list.vertices(), vertices_)) return false;
  // Read afresh here, since a texture can change while the list still points to the same object.
  texturesOf(list, scratch_);
  return scratch_ == textures_;
}

// The kept texture pointers are later compared but never followed, so this holds no claim on the
// textures.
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
