// Telling a frame that would draw the picture already shown from one that changes it.
#include "platform/render/frame_memory.h"

#include <gtest/gtest.h>

#include <functional>

namespace sw::render {
namespace {

TEST(FrameMemory, OnlyAFrameMadeOfExactlyTheSameIsTheSame) {
  Texture picture(2, 2), other(2, 2);
  // Both lists are built by this same function, so a match has to come from equal contents and not
  // from being the same list.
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
         // The texture belongs to a quad already added, so the list is emptied and base's steps
         // are repeated with the other texture.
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
    // The last two cases change picture itself, which both lists point to. They are noticed only
    // if the memory kept the texture's state at the time of remember, not just its address.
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
  // Taken now because the texture is about to be destroyed, while the list goes on holding its
  // bare address.
  const uint64_t firstVersion = texture->version();
  Quad q = Quad::rect(0, 0, 10, 10);
  q.texture = where;
  list.addQuad(q);
  memory.remember(list, 100, 100);
  texture.reset();
  // Versions are unique across textures: even at the same address, a new picture has a new version.
  auto again = std::make_unique<Texture>(4, 4);
  // The allocator may or may not hand out the old address again. If it doesn't, the list points at
  // freed memory and must not be compared, so the check runs only when a live texture sits there.
  // The version comparison after it holds either way.
  if (again.get() == where) {
    EXPECT_FALSE(memory.same(list, 100, 100));
  }
  EXPECT_GT(again->version(), firstVersion);
}

}  // namespace
}  // namespace sw::render
