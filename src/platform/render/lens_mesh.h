// The draw list's triangles cut finer where they are large on the screen, for the resting lens drawn into
// the geometry: the vertex shader bends only vertices, so a large picture needs inner vertices to bulge as
// the post pass would bend it. No GL.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/render/draw_list.h"

namespace sw::render {

class LensMesh {
 public:
  // Where a batch of the list went in the cut mesh.
  struct Range {
    uint32_t firstIndex;
    uint32_t indexCount;
  };

  // Cuts every triangle of the list's lens passes (overlays stay as they are) until its edges are at most
  // `maxCell` long in normalised screen units (-1..1 across the screen, 2 wide), halving them at most
  // `maxDepth` times. The list's vertices come first, in their order; the cuts' vertices follow.
  void build(const DrawList& list, float maxCell = 0.15f, int maxDepth = 5);

  const std::vector<DrawVertex>& vertices() const { return vertices_; }
  const std::vector<uint32_t>& indices() const { return indices_; }
  // Same order as DrawList::batches() and shapeBatches().
  const std::vector<Range>& batches() const { return batches_; }
  const std::vector<Range>& shapeBatches() const { return shapeBatches_; }

 private:
  Range cutRange(const DrawList& list, uint32_t firstIndex, uint32_t indexCount, const Mat4& viewProjection,
                 bool lens);
  void cut(uint32_t a, uint32_t b, uint32_t c, int depth);
  uint32_t midpoint(uint32_t a, uint32_t b);

  float maxCell_ = 0.15f;
  int maxDepth_ = 5;
  std::vector<DrawVertex> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<Range> batches_;
  std::vector<Range> shapeBatches_;
  // Screen positions of the list's vertices in the pass being cut (x, y; w at or below 0: behind the eye).
  std::vector<float> screen_;
};

}  // namespace sw::render
