// Cutting the draw list finer for the resting lens drawn into the geometry, and the inverse of the lens
// formula the vertex shader bends by.
#include "platform/render/lens_mesh.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/fisheye.h"

namespace sw::render {
namespace {

// A quad given in normalised screen units (the pass's view-projection is the identity).
DrawList listOf(std::initializer_list<Quad> quads, bool overlay = false) {
  DrawList list;
  list.beginPass(Mat4::identity(), std::nullopt, overlay);
  for (const Quad& q : quads) list.addQuad(q);
  return list;
}

// Goes through the range three indices at a time and measures each triangle's sides in x and y; (k
// + 1) % 3 closes the triangle from its last corner to its first. The result is in screen units
// only because these lists use an identity projection.
float longestEdge(const LensMesh& mesh, const LensMesh::Range& r) {
  float longest = 0;
  const auto& v = mesh.vertices();
  for (uint32_t i = r.firstIndex; i < r.firstIndex + r.indexCount; i += 3)
    for (int k = 0; k < 3; ++k) {
      const DrawVertex& a = v[mesh.indices()[i + k]];
      const DrawVertex& b = v[mesh.indices()[i + (k + 1) % 3]];
      longest = std::max(longest, std::hypot(a.x - b.x, a.y - b.y));
    }
  return longest;
}

TEST(LensMesh, LargeTrianglesAreCutUntilTheirEdgesFitSmallOnesStay) {
  // Each cut halves the edges and turns one triangle into four. A diagonal of 0.28 becomes 0.14
  // after one cut, giving 2 * 4 = 8 triangles. The full screen's 2.83 is still 0.177 after four
  // cuts and 0.088 after five, giving 2 * 4^5 = 2048.
  struct Case {
    const char* name;
    float halfSize;
    size_t triangles;
  } cases[] = {
      {"a glyph-sized quad", 0.02f, 2},
      {"a quad just under the cell", 0.05f, 2},      // diagonal 0.141 < 0.15
      {"a quad of a fifth of the screen", 0.1f, 8},  // diagonal 0.28: cut once
      {"the whole screen", 1.0f, 2 * 1024},          // diagonal 2.83: cut five times, the most
  };
  for (const auto& c : cases) {
    DrawList list = listOf({Quad::rect(-c.halfSize, -c.halfSize, c.halfSize, c.halfSize)});
    LensMesh mesh;
    mesh.build(list);
    ASSERT_EQ(mesh.batches().size(), 1u) << c.name;
    EXPECT_EQ(mesh.batches()[0].indexCount, 3 * c.triangles) << c.name;
    if (c.halfSize < 1) {
      EXPECT_LE(longestEdge(mesh, mesh.batches()[0]), 0.15f) << c.name;
    }
  }
}

TEST(LensMesh, CutVerticesInterpolateEveryAttributeAndKeepTheListsOwnFirst) {
  Quad q = Quad::rect(-0.5f, -0.5f, 0.5f, 0.5f);
  q.uvMin = {0, 0};
  q.uvMax = {1, 1};
  q.cornerColors = true;
  // The corners are coloured so that red grows from left to right and green from bottom to top.
  // Both triangles of the quad then agree on one linear formula, which can be checked at any cut
  // point.
  q.colors[0] = {0, 0, 0, 1};
  q.colors[1] = {1, 0, 0, 1};
  q.colors[2] = {1, 1, 0, 1};
  q.colors[3] = {0, 1, 0, 1};
  DrawList list = listOf({q});
  LensMesh mesh;
  mesh.build(list);
  ASSERT_GT(mesh.vertices().size(), 4u);
  // The list's vertices keep their places at the front and the cut ones come after them, so
  // indices of triangles that stay whole remain valid.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(mesh.vertices()[i].x, list.vertices()[i].x);
  // Across the quad position, texture coordinates, fill position and colour all run linearly.
  for (const DrawVertex& v : mesh.vertices()) {
    // s and t run from 0 to 1 across the quad, whose corners lie at -0.5 and 0.5. The texture's v
    // is compared with 1 - t because the draw list turns it over.
    const float s = v.x + 0.5f, t = v.y + 0.5f;
    EXPECT_NEAR(v.localX, s, 1e-5f);
    EXPECT_NEAR(v.localY, t, 1e-5f);
    EXPECT_NEAR(v.u, s, 1e-5f);
    EXPECT_NEAR(v.v, 1 - t, 1e-5f);
    // The mode is equal at all four corners and must come through exactly, unlike the attributes
    // that are blended.
    EXPECT_EQ(v.mode, 32.0f);
    // Colours are held as bytes, so repeated halving can round more than once; hence a tolerance
    // of 2 steps out of 255.
    EXPECT_NEAR(v.rgba[0], s * 255, 2.0f);
    EXPECT_NEAR(v.rgba[1], t * 255, 2.0f);
  }
}

TEST(LensMesh, OverlaysAndShapesBehindTheEyeAreNotCut) {
  DrawList overlay = listOf({Quad::rect(-1, -1, 1, 1)}, true);
  LensMesh mesh;
  mesh.build(overlay);
  EXPECT_EQ(mesh.batches()[0].indexCount, 6u);
  // Without the overlay flag this full-screen quad would be cut into 2048 triangles; here not even
  // a vertex is added.
  EXPECT_EQ(mesh.vertices().size(), 4u);

  DrawList behind;
  Mat4 flip;
  flip.m[15] = -1;  // w below 0 for every point
  behind.beginPass(flip);
  behind.addQuad(Quad::rect(-1, -1, 1, 1));
  mesh.build(behind);
  EXPECT_EQ(mesh.batches()[0].indexCount, 6u);
}

TEST(LensMesh, BlobShapesAreCutInTheirOwnRanges) {
  DrawList list;
  list.beginPass(Mat4::identity());
  list.addQuad(Quad::rect(-0.01f, -0.01f, 0.01f, 0.01f));
  // Quads added from here on go to the shape batches. The surface added after them is an ordinary
  // batch again, the second one.
  list.beginBlobShapes();
  list.addQuad(Quad::rect(-0.5f, -0.5f, 0.5f, 0.5f));
  list.addBlobSurface(Quad::rect(-0.6f, -0.6f, 0.6f, 0.6f), {});
  LensMesh mesh;
  mesh.build(list);
  ASSERT_EQ(mesh.batches().size(), 2u);
  ASSERT_EQ(mesh.shapeBatches().size(), 1u);
  // The first quad's diagonal is about 0.028, well under the cell of 0.15, so it stays at two
  // triangles while the other two are cut.
  EXPECT_EQ(mesh.batches()[0].indexCount, 6u);
  EXPECT_GT(mesh.shapeBatches()[0].indexCount, 6u);
  EXPECT_GT(mesh.batches()[1].indexCount, 6u);
  // Ranges do not overlap.
  EXPECT_LE(mesh.batches()[0].firstIndex + mesh.batches()[0].indexCount, mesh.shapeBatches()[0].firstIndex);
  EXPECT_LE(mesh.shapeBatches()[0].firstIndex + mesh.shapeBatches()[0].indexCount,
            mesh.batches()[1].firstIndex);
}

TEST(Fisheye, TheScreenPointOfASourceIsWhereTheLensShowsIt) {
  for (float aspect : {0.5625f, 0.75f, 1.0f})
    for (float amount : {0.1f, 0.5f})
      for (Vec2 p : {Vec2{0, 0}, Vec2{0.3f, -0.2f}, Vec2{-0.9f, 0.9f}, Vec2{1, 1}, Vec2{0.01f, -0.95f}}) {
        // One function takes the lens strength and the other the amount, so the strength must be
        // derived from the same amount for the two to undo each other. Going from picture to
        // screen and back then returns to p.
        const Vec2 screen = fisheyeScreenPoint(p, aspect, fisheyeParams(amount).strength);
        const Vec2 back = fisheyeSource(screen, aspect, amount);
        EXPECT_NEAR(back.x, p.x, 1e-5f) << aspect << " " << amount;
        EXPECT_NEAR(back.y, p.y, 1e-5f) << aspect << " " << amount;
      }
  // The corners stay, the centre's surroundings move outwards.
  const float k = fisheyeParams(0.5f).strength;
  EXPECT_NEAR(fisheyeScreenPoint({1, 1}, 0.5625f, k).x, 1, 1e-5f);
  EXPECT_GT(fisheyeScreenPoint({0.2f, 0}, 0.5625f, k).x, 0.2f);
}

}  // namespace
}  // namespace sw::render
