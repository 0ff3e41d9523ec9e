/*
 * Copies a draw list's triangles into a mesh of its own, splitting those that are large on the
 * screen. build() walks the passes and hands each batch to cutRange(), which picks a depth per
 * triangle; cut() then splits recursively and appends the indices, while midpoint() appends the
 * new vertices. The renderer uploads both arrays and draws by the recorded ranges instead of the
 * list's own.
 */
#include "platform/render/lens_mesh.h"

#include <algorithm>
#include <cmath>

namespace sw::render {
namespace {

// Halves round up: 10 and 13 give 12.
uint8_t mid(uint8_t a, uint8_t b) { return uint8_t((unsigned(a) + unsigned(b) + 1) / 2); }

}  // namespace

void LensMesh::build(const DrawList& list, float maxCell, int maxDepth) {
  maxCell_ = std::max(maxCell, 1e-3f);
  // Each level multiplies the triangles by four, so even depth 8 turns one into 65536.
  maxDepth_ = std::clamp(maxDepth, 0, 8);
  // The list's vertices keep their positions in the array, so its indices stay valid here and new
  // vertices can simply be appended.
  vertices_.assign(list.vertices().begin(), list.vertices().end());
  indices_.clear();
  // A batch that no pass reaches keeps this empty range and draws nothing.
  batches_.assign(list.batches().size(), Range{0, 0});
  shapeBatches_.assign(list.shapeBatches().size(), Range{0, 0});
  for (const DrawList::Pass& pass : list.passes()) {
    for (uint32_t b = pass.firstBatch; b < pass.firstBatch + pass.batchCount; ++b) {
      const DrawList::Batch& batch = list.batches()[b];
      // A batch with a surface also brings in its shapes, measured with the matrix of the pass
      // that draws the surface.
      if (batch.surface >= 0) {
        const DrawList::Surface& s = list.surfaces()[size_t(batch.surface)];
        for (uint32_t k = s.firstShapeBatch; k < s.firstShapeBatch + s.shapeBatchCount; ++k) {
          const DrawList::Batch& shape = list.shapeBatches()[k];
          shapeBatches_[k] =
              cutRange(list, shape.firstIndex, shape.indexCount, pass.viewProjection, !pass.overlay);
        }
      }
      batches_[b] = cutRange(list, batch.firstIndex, batch.indexCount, pass.viewProjection, !pass.overlay);
    }
  }
}

LensMesh::Range LensMesh::cutRange(const DrawList& list, uint32_t firstIndex, uint32_t indexCount,
                                   const Mat4& viewProjection, bool lens) {
  // Everything appended from here until the return belongs to this batch, which keeps its range
  // contiguous.
  const Range out{uint32_t(indices_.size()), 0};
  const auto& source = list.indices();
  const uint32_t end = std::min<uint32_t>(firstIndex + indexCount, uint32_t(source.size()));
  const float* m = viewProjection.m;
  // Normalised screen units of a vertex; false behind the eye (such triangles are never cut).
  auto screen = [&](uint32_t i, float& x, float& y) {
    const DrawVertex& v = vertices_[i];
    const float w = m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15];
    if (!(w > 0)) return false;
    x = (m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12]) / w;
    y = (m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13]) / w;
    return true;
  };
  // Leftover indices that do not make a whole triangle are dropped.
  for (uint32_t i = firstIndex; i + 2 < end; i += 3) {
    const uint32_t a = source[i], b = source[i + 1], c = source[i + 2];
    int depth = 0;
    float ax, ay, bx, by, cx, cy;
    if (lens && screen(a, ax, ay) && screen(b, bx, by) && screen(c, cx, cy)) {
      // The longest edge sets one depth for the whole triangle: 1.0 against a cell of 0.15 goes to
      // 0.5, 0.25, 0.125, so depth 3.
      const float longest = std::max(
          {std::hypot(bx - ax, by - ay), std::hypot(cx - bx, cy - by), std::hypot(ax - cx, ay - cy)});
      while (depth < maxDepth_ && longest / float(1 << depth) > maxCell_) ++depth;
    }
    cut(a, b, c, depth);
  }
  return {out.firstIndex, uint32_t(indices_.size()) - out.firstIndex};
}

uint32_t LensMesh::midpoint(uint32_t a, uint32_t b) {
  const DrawVertex p = vertices_[a], q = vertices_[b];
  DrawVertex v;
  v.x = (p.x + q.x) * 0.5f;
  v.y = (p.y + q.y) * 0.5f;
  v.z = (p.z + q.z) * 0.5f;
  v.u = (p.u + q.u) * 0.5f;
  v.v = (p.v + q.v) * 0.5f;
  for (int k = 0; k < 4; ++k) v.rgba[k] = mid(p.rgba[k], q.rgba[k]);
  v.localX = (p.localX + q.localX) * 0.5f;
  v.localY = (p.localY + q.localY) * 0.5f;
  v.fill = (p.fill + q.fill) * 0.5f;
  // The mode is carried over from the first end, not blended like the other fields.
  v.mode = p.mode;
  vertices_.push_back(v);
  return uint32_t(vertices_.size() - 1);
}

// Depth d yields 4^d triangles and 4^d - 1 new vertices, for example 64 and 63 at depth 3;
// midpoints are not shared between triangles.
void LensMesh::cut(uint32_t a, uint32_t b, uint32_t c, int depth) {
  if (depth <= 0) {
    indices_.insert(indices_.end(), {a, b, c});
    return;
  }
  // Three corner triangles and the middle one, all wound the same way as the original.
  const uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
  cut(a, ab, ca, depth - 1);
  cut(ab, b, bc, depth - 1);
  cut(ca, bc, c, depth - 1);
  cut(ab, bc, ca, depth - 1);
}

}  // namespace sw::render
