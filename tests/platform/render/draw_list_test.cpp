// Building a frame's draw list: batching by texture, camera passes, mesh input, vertex data.
#include "platform/render/draw_list.h"

#include <gtest/gtest.h>

#include "platform/render/fisheye.h"

namespace sw::render {
namespace {

// Only the texture varies between quads made here, so a batch break can come only from the texture
// or from what a test sets itself. Null is a valid argument and means a quad of plain colour.
Quad quadWith(const Texture* t) {
  Quad q = Quad::rect(0, 0, 10, 10);
  q.texture = t;
  return q;
}

// Order is kept: a quad joins the batch just before it or starts a new one. The row a, b, a
// therefore gives three batches, since joining the two a quads would change which quad lies on top
// of b.
TEST(DrawList, ConsecutiveElementsWithOneTextureShareABatch) {
  Texture a(1, 1), b(1, 1);
  struct Case {
    const char* name;
    std::vector<const Texture*> order;
    size_t batches;
  } cases[] = {
      {"one texture", {&a, &a, &a}, 1},
      {"two runs", {&a, &a, &b, &b}, 2},
      {"alternating", {&a, &b, &a}, 3},
      {"plain colour is its own texture", {nullptr, nullptr, &a}, 2},
  };
  for (const auto& c : cases) {
    DrawList list;
    for (auto* t : c.order) list.addQuad(quadWith(t));
    EXPECT_EQ(list.batches().size(), c.batches) << c.name;
    uint32_t total = 0;
    for (auto& batch : list.batches()) {
      // Batches must follow each other in the index buffer without gap or overlap: each starts at
      // the sum of the counts before it.
      EXPECT_EQ(batch.firstIndex, total) << c.name;
      total += batch.indexCount;
    }
    // A quad is two triangles, so 6 indices: three quads give 18 however many batches they fall
    // into.
    EXPECT_EQ(total, 6 * c.order.size()) << c.name;
  }
}

// A batch draws with one variant of the shader: quads of one picture but another way of shading it (glyphs,
// radial fills, gradients) start a batch of their own.
TEST(DrawList, EachBatchHoldsOneShading) {
  // All four quads share one texture, so only the shading flags can split the batches below.
  Texture a(1, 1);
  Quad plain = quadWith(&a), text = quadWith(&a), radial = quadWith(&a), gradient = quadWith(&a);
  text.distanceField = true;
  radial.radialFill = true;
  gradient.cornerColors = true;
  struct Case {
    const char* name;
    std::vector<const Quad*> order;
    std::vector<Shading> batches;
  } cases[] = {
      {"one shading", {&plain, &plain}, {Shading::Plain}},
      {"plain then glyphs", {&plain, &text, &text}, {Shading::Plain, Shading::Text}},
      {"a fill between plain quads",
       {&plain, &radial, &plain},
       {Shading::Plain, Shading::Radial, Shading::Plain}},
      {"gradients", {&gradient, &gradient, &plain}, {Shading::Gradient, Shading::Plain}},
  };
  for (const auto& c : cases) {
    DrawList list;
    for (const Quad* q : c.order) list.addQuad(*q);
    std::vector<Shading> got;
    for (const auto& batch : list.batches()) got.push_back(batch.shading);
    EXPECT_EQ(got, c.batches) << c.name;
  }
}

// Both passes draw with the same texture, so nothing but the new pass can cause the break. The
// second pass starts at batch 1, and its two quads merge there into 12 indices.
TEST(DrawList, ACameraPassNeverSharesABatchWithTheOneBefore) {
  Texture a(1, 1);
  DrawList list;
  list.beginPass(Mat4::identity(), Color{0, 0, 0, 1});
  list.addQuad(quadWith(&a));
  list.beginPass(canvasProjection(540, 960));
  list.addQuad(quadWith(&a));
  list.addQuad(quadWith(&a));
  ASSERT_EQ(list.passes().size(), 2u);
  EXPECT_EQ(list.passes()[0].batchCount, 1u);
  EXPECT_EQ(list.passes()[1].firstBatch, 1u);
  EXPECT_EQ(list.passes()[1].batchCount, 1u);
  EXPECT_EQ(list.batches()[1].indexCount, 12u);
}

TEST(DrawList, AClipRectangleBreaksTheBatchAndEndsWithThePass) {
  Texture a(1, 1);
  const ClipRect view{-100, -50, 100, 50}, other{0, 0, 10, 10};
  DrawList list;
  list.addQuad(quadWith(&a));
  list.setClip(view);
  list.addQuad(quadWith(&a));
  list.setClip(view);  // the same rectangle again: one batch
  list.addQuad(quadWith(&a));
  list.setClip(other);
  list.addQuad(quadWith(&a));
  list.setClip(std::nullopt);
  list.addQuad(quadWith(&a));
  // This clip is set with no quad after it in the pass. The quad of the next pass must still come
  // out unclipped (-1), which shows that beginPass resets the clip.
  list.setClip(view);
  list.beginPass(Mat4::identity());
  list.addQuad(quadWith(&a));
  std::vector<std::pair<uint32_t, int32_t>> got;
  for (const auto& b : list.batches()) got.push_back({b.indexCount, b.clip});
  // Each pair is an index count and a position in clips(), with -1 for no clip. The two quads
  // under view merge into 12 indices, and going back to no clip starts a batch again.
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, int32_t>>{{6, -1}, {12, 0}, {6, 1}, {6, -1}, {6, -1}}));
  // Setting the same rectangle twice in a row stores it once, but setting view again after other
  // stores it anew: view, other, view.
  ASSERT_EQ(list.clips().size(), 3u);
  EXPECT_EQ(list.clips()[1], other);
  list.clear();
  EXPECT_TRUE(list.clips().empty());
}

TEST(DrawList, QuadVerticesCarryTransformFlippedUvColourAndFill) {
  Quad q = Quad::rect(-1, -2, 1, 2, Mat4::translation({100, 50, 0}));
  q.uvMin = {0.25f, 0.5f};
  q.uvMax = {0.75f, 1.0f};
  q.color = {1, 0.5f, 0, 0.25f};
  q.radialFill = true;
  q.fillAmount = 1.5f;
  q.fillOrigin = FillOrigin::Left;
  q.fillClockwise = false;
  DrawList list;
  list.addQuad(q);
  ASSERT_EQ(list.vertices().size(), 4u);
  // Vertex 0 is the bottom-left corner and vertex 2 the top-right. The rectangle from (-1, -2) to
  // (1, 2) moved by (100, 50) puts them at (99, 48) and (101, 52).
  const DrawVertex& bl = list.vertices()[0];
  const DrawVertex& tr = list.vertices()[2];
  EXPECT_FLOAT_EQ(bl.x, 99);
  EXPECT_FLOAT_EQ(bl.y, 48);
  EXPECT_FLOAT_EQ(tr.x, 101);
  EXPECT_FLOAT_EQ(tr.y, 52);
  // The sprite's bottom (v 0.5) is halfway down the picture, whose row 0 is the top.
  EXPECT_FLOAT_EQ(bl.v, 0.5f);
  // The flip is 1 - v, so the top's 1.0 becomes 0. This is the line that proves it, because the
  // bottom's 0.5 reads the same flipped or not.
  EXPECT_FLOAT_EQ(tr.v, 0.0f);
  EXPECT_FLOAT_EQ(bl.u, 0.25f);
  EXPECT_EQ(bl.rgba[0], 255);
  // Colours round to the nearest byte: 0.5 * 255 = 127.5 gives 128, and 0.25 * 255 = 63.75 gives
  // 64. Cutting off the fraction would give 127 and 63.
  EXPECT_EQ(bl.rgba[1], 128);
  EXPECT_EQ(bl.rgba[3], 64);
  // The amount of 1.5 set above is clamped to a full turn.
  EXPECT_FLOAT_EQ(bl.fill, 1.0f);
  EXPECT_FLOAT_EQ(bl.mode, 1 + 3 + 4);
  // Local coordinates are relative to the rectangle and not in its units: the corner is (1, 1)
  // although the half height is 2.
  EXPECT_FLOAT_EQ(tr.localX, 1);
  EXPECT_FLOAT_EQ(tr.localY, 1);
}

TEST(DrawList, MeshTrianglesWithAMissingVertexAreDropped) {
  const std::vector<Vec3> pos = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const std::vector<Vec2> uv = {{0, 0}, {1, 0}};  // shorter than the positions: the rest get (0, 0)
  // With four positions, triangle 0, 7, 1 is dropped whole because of the 7, and the last 1 has no
  // partners. Triangles 0, 1, 2 and 0, 2, 3 remain, which makes 6 indices.
  const std::vector<uint32_t> idx = {0, 1, 2, 0, 7, 1, 0, 2, 3, 1};  // one bad triangle, one stray index
  DrawList list;
  list.addMesh(pos, uv, idx, Mat4::scaling({2, 2, 2}), Color::white(), nullptr);
  ASSERT_EQ(list.indices().size(), 6u);
  EXPECT_EQ(list.batches().at(0).indexCount, 6u);
  EXPECT_FLOAT_EQ(list.vertices()[2].x, 2);
  EXPECT_FLOAT_EQ(list.vertices()[3].u, 0);
  DrawList empty;
  // When no triangle survives, no batch may be left behind, or the renderer would be handed a draw
  // of nothing.
  empty.addMesh(pos, uv, std::vector<uint32_t>{9, 9, 9}, Mat4::identity(), Color::white(), nullptr);
  EXPECT_TRUE(empty.batches().empty());
}

TEST(DrawList, CanvasProjectionSpans1536UnitsAcrossAndTheAspectDown) {
  const Mat4 p = canvasProjection(540, 960);
  // The height follows from the width: 1536 * 960 / 540 is about 2730.7 units, so the top edge
  // lies near 1365.3 with the origin in the centre.
  const float h = 1536.0f * 960 / 540;
  EXPECT_NEAR(p.transformPoint({768, 0, 0}).x, 1, 1e-5);
  EXPECT_NEAR(p.transformPoint({-768, 0, 0}).x, -1, 1e-5);
  EXPECT_NEAR(p.transformPoint({0, h / 2, 0}).y, 1, 1e-5);
  EXPECT_NEAR(p.transformPoint({0, 0, 0}).y, 0, 1e-5);
}

// The lens: corners stay put, the centre grows with the amount, and the picture never folds.
TEST(Fisheye, RestIsGentleAndTheBulgeIsObvious) {
  const float aspect = 540.0f / 960.0f;
  auto centreMagnification = [&](float amount) {
    // fisheyeSource gives the point of the picture seen at a point of the screen, so magnification
    // is the screen distance over the source distance. If 0.01 on the screen showed 0.005 of the
    // picture, the result would be 2.
    return 0.01f / fisheyeSource({0.01f, 0}, aspect, amount).x;
  };
  EXPECT_FLOAT_EQ(centreMagnification(0), 1);
  EXPECT_GT(centreMagnification(0.5f), 1.02f);
  EXPECT_LT(centreMagnification(0.5f), 1.10f);
  EXPECT_GT(centreMagnification(0.96f), 1.6f);
  EXPECT_LT(fisheyeParams(0.5f).softness, fisheyeParams(0.96f).softness);
  for (float amount : {0.46f, 0.5f, 0.96f, 1.0f}) {
    const Vec2 corner = fisheyeSource({1, 1}, aspect, amount);
    EXPECT_NEAR(corner.x, 1, 1e-5) << amount;
    EXPECT_NEAR(corner.y, 1, 1e-5) << amount;
    // Starts below the range, so that the centre, where i is 0, passes the strict comparison too.
    float previous = -1;
    for (int i = 0; i <= 100; ++i) {
      const Vec2 s = fisheyeSource({0, i / 100.0f}, aspect, amount);
      // Going from the centre to the top edge, the source must rise at every step. A step back
      // would show the same part of the picture twice, which is the fold.
      EXPECT_GT(s.y, previous) << amount << " at " << i;
      EXPECT_LE(s.y, 1.0f);
      previous = s.y;
    }
  }
}

}  // namespace
}  // namespace sw::render
