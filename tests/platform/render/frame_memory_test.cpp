// Telling a frame that would draw the picture already shown from one that changes it.
#include "platform/render/frame_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace sw::render {
namespace {

// Each row applies one change to a second list built like the remembered one. Only the first row
// expects a match, so a property left out of the comparison fails under its own name.
TEST(FrameMemory, OnlyAFrameMadeOfExactlyTheSameIsTheSame) {
  Texture picture(2, 2), other(2, 2);
  // Run once for each list, so a match has to come from equal contents and not from comparing one
  // list with itself.
  auto base = [&](DrawList& list) {
    list.beginPass(canvasProjection(540, 960));
    Quad q = Quad::rect(0, 0, 100, 100);
    q.texture = &picture;
    list.addQuad(q);
    list.distortion = 0.5f;
  };
  struct Case {
    const char* name;
    std::function<void(DrawList&)> change;
    // Rows that leave out the last two values keep the remembered width and expect a difference.
    int width = 540;
    bool same = false;
  } cases[] = {
      {"nothing changed", [](DrawList&) {}, 540, true},
      {"the screen's size", [](DrawList&) {}, 541},
      {"the lens", [](DrawList& l) { l.distortion = 0.6f; }},
      {"the background",
       [](DrawList& l) {
         l.background = {1, 0, 0, 1};
       }},
      {"one more quad", [](DrawList& l) { l.addQuad(Quad::rect(0, 0, 1, 1)); }},
      {"a clipped quad",
       [](DrawList& l) {
         l.setClip(ClipRect{0, 0, 50, 50});
         l.addQuad(Quad::rect(0, 0, 1, 1));
       }},
      {"another texture",
       [&](DrawList& l) {
         // Rebuilds the whole base with only the texture pointer changed, so the number of quads
         // and the lens cannot give the difference away.
         l.clear();
         l.beginPass(canvasProjection(540, 960));
         Quad q = Quad::rect(0, 0, 100, 100);
         q.texture = &other;
         l.addQuad(q);
         l.distortion = 0.5f;
       }},
      {"new pixels in the texture", [&](DrawList&) { picture.editPixels()[0] = 9; }},
      {"the texture's filtering", [&](DrawList&) { picture.smooth = !picture.smooth; }},
  };
  for (auto& c : cases) {
    DrawList first, second;
    base(first);
    FrameMemory memory;
    EXPECT_FALSE(memory.same(first, 540, 960)) << "nothing remembered yet";
    memory.remember(first, 540, 960);
    base(second);
    // The change comes after remember. For the rows that edit the picture, both lists hold the
    // same pointer, so the difference shows only if the memory kept the texture's state from the
    // time it was remembered.
    c.change(second);
    EXPECT_EQ(memory.same(second, c.width, 960), c.same) << c.name;
    memory.forget();
    EXPECT_FALSE(memory.same(first, 540, 960)) << c.name << ": forgotten";
  }
}

TEST(FrameMemory, ATextureMadeWhereAFreedOneLivedIsNotTakenForIt) {
  DrawList list;
  FrameMemory memory;
  auto texture = std::make_unique<Texture>(4, 4);
  const Texture* where = texture.get();
  // Copied out now, because the texture is gone by the time the versions are compared.
  const uint64_t firstVersion = texture->version();
  Quad q = Quad::rect(0, 0, 10, 10);
  q.texture = where;
  list.addQuad(q);
  memory.remember(list, 100, 100);
  texture.reset();
  // Versions are unique across textures: even at the same address, a new picture has a new version.
  auto again = std::make_unique<Texture>(4, 4);
  // The allocator need not reuse the address. The list still holds the old pointer, which leads to
  // a live texture only if it does, so the list is compared only in that case.
  if (again.get() == where) {
    EXPECT_FALSE(memory.same(list, 100, 100));
  }
  EXPECT_GT(again->version(), firstVersion);
}

// The regions a change redraws, on a 100 x 100 frame whose pass maps units to pixels (0..100 both ways).
TEST(FrameMemory, AChangeRedrawsTheRectanglesItCoversNowAndCoveredBefore) {
  Texture picture(2, 2), shape(2, 2);
  // A unit x lands at 0.02 * x - 1: 0 gives -1, 50 gives 0 and 100 gives 1. The boxes expected
  // below can thus be read straight from the quads' coordinates.
  const Mat4 pixels = Mat4::trs({-1, -1, 0}, Quat{}, {0.02f, 0.02f, 1});
  // The defaults describe the remembered frame, and a case edits them to get the next one. A size
  // of 85, for example, makes the first quad cover 85 * 85 = 7225 of the 10000 pixels.
  struct Moves {
    Vec2 a{10, 10}, b{70, 70};
    Color colour{1, 1, 1, 1};
    float blobAt = 40;
    float size = 10;
  };
  // Adds the same quads in the same order whatever the values, so two frames differ in where
  // things are or how they look, never in their make-up.
  auto make = [&](DrawList& l, const Moves& m) {
    l.beginPass(pixels);
    Quad q = Quad::rect(m.a.x, m.a.y, m.a.x + m.size, m.a.y + m.size);
    q.texture = &picture;
    q.color = m.colour;
    l.addQuad(q);
    l.addQuad(Quad::rect(m.b.x, m.b.y, m.b.x + 10, m.b.y + 10));
    // The quad added between this call and addBlobSurface is a shape of the surface. Moving it
    // therefore has to redraw the surface's whole rectangle, 30..60 by 75..95, and not just the
    // shape's own.
    l.beginBlobShapes();
    Quad s = Quad::rect(m.blobAt, 80, m.blobAt + 5, 85);
    s.texture = &shape;
    l.addQuad(s);
    l.addBlobSurface(Quad::rect(30, 75, 60, 95), BlobStyle{});
  };
  struct Case {
    const char* name;
    std::function<void(Moves&)> change;
    FrameMemory::Change expected;
    // What the regions must cover (each box inside one of them), and a point none may reach.
    std::vector<PixelBox> covered;
    Vec2 untouched{95, 5};
    // Runs between remembering the first frame and building the second, for changes that lie
    // outside the list, such as edited pixels.
    std::function<void()> before = [] {};
  } cases[] = {
      {"nothing", [](Moves&) {}, FrameMemory::Change::None, {}},
      {"a quad moved: where it was and where it is",
       [](Moves& m) {
         // The quad covered 10..20 across and now covers 14..24, so the region must span 10..24,
         // or the old left edge would stay on the screen.
         m.a = {14, 10};
       },
       FrameMemory::Change::Regions,
       {{10, 10, 24, 20}}},
      {"two far apart: two rectangles, not the box around both",
       [](Moves& m) {
         m.a = {12, 10};
         // One box around both moves would run from (10, 10) to (82, 80) and contain (45, 45), the
         // point this case forbids.
         m.b = {72, 70};
       },
       FrameMemory::Change::Regions,
       {{10, 10, 22, 20}, {70, 70, 82, 80}},
       {45, 45}},
      {"its colour",
       [](Moves& m) {
         m.colour = {1, 0, 0, 1};
       },
       FrameMemory::Change::Regions,
       {{10, 10, 20, 20}}},
      {"its picture's pixels",
       [](Moves&) {},
       FrameMemory::Change::Regions,
       {{10, 10, 20, 20}},
       {95, 5},
       [&] { picture.editPixels()[0] = 7; }},
      {"a blob shape: the whole surface",
       [](Moves& m) { m.blobAt = 42; },
       FrameMemory::Change::Regions,
       {{30, 75, 60, 95}}},
      {"moved off the screen and back within it",
       [](Moves& m) {
         // The new place lies outside the 100 x 100 frame, so only the old one, 70..80, needs
         // redrawing.
         m.b = {200, 200};
       },
       FrameMemory::Change::Regions,
       {{70, 70, 80, 80}}},
      {"most of the screen", [](Moves& m) { m.size = 85; }, FrameMemory::Change::Most, {}},
  };
  for (auto& c : cases) {
    DrawList first, second;
    Moves m;
    make(first, m);
    FrameMemory memory;
    std::vector<PixelBox> regions;
    EXPECT_EQ(memory.changes(first, 100, 100, 0, regions), FrameMemory::Change::All) << "nothing remembered";
    memory.remember(first, 100, 100);
    c.before();
    c.change(m);
    make(second, m);
    EXPECT_EQ(memory.changes(second, 100, 100, 0, regions), c.expected) << c.name;
    EXPECT_LE(regions.size(), FrameMemory::kMaxRegions) << c.name;
    // Regions may be larger than the change, but each expected box must fit whole inside a single
    // one.
    for (const PixelBox& want : c.covered)
      EXPECT_TRUE(std::any_of(regions.begin(), regions.end(),
                              [&](const PixelBox& r) { return intersect(r, want) == want; }))
          << c.name << ": " << want.x0 << "," << want.y0 << " - " << want.x1 << "," << want.y1;
    // Boxes include their low edge and exclude their high one, so a region ending at x = 95 does
    // not reach a point at 95.
    for (const PixelBox& r : regions)
      EXPECT_FALSE(c.untouched.x >= float(r.x0) && c.untouched.x < float(r.x1) &&
                   c.untouched.y >= float(r.y0) && c.untouched.y < float(r.y1))
          << c.name << ": reaches " << c.untouched.x << "," << c.untouched.y;
  }
  DrawList first, more;
  make(first, {});
  make(more, {});
  more.addQuad(Quad::rect(0, 0, 1, 1));
  FrameMemory memory;
  memory.remember(first, 100, 100);
  std::vector<PixelBox> regions;
  EXPECT_EQ(memory.changes(more, 100, 100, 0, regions), FrameMemory::Change::All) << "another make-up";
  EXPECT_EQ(memory.changes(first, 100, 100, 0.06f, regions), FrameMemory::Change::None) << "the resting lens";
  // The list is edited after it was remembered, so the memory must hold its own copy of the lens
  // value to see the difference. The quads are unchanged, yet the answer is the whole frame.
  first.distortion = 0.96f;
  EXPECT_EQ(memory.changes(first, 100, 100, 0, regions), FrameMemory::Change::All) << "the bulge";
}

}  // namespace
}  // namespace sw::render
