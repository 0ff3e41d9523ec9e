// What the last drawn frame was made of, so that a frame made of exactly the same (triangles, textures at
// the same pixels, passes, lens, size) is not drawn again: the window keeps showing the picture; and, for a
// frame of the same make-up where only some triangles moved or changed colour or pixels, the few screen
// rectangles those cover now and covered before, so that only they are drawn again. No GL.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/render/draw_list.h"

namespace sw::render {

// A box in frame pixels (x0, y0 inclusive, from the bottom-left; x1, y1 exclusive), as glScissor takes it.
struct PixelBox {
  int x0, y0, x1, y1;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  int64_t area() const { return empty() ? 0 : int64_t(x1 - x0) * int64_t(y1 - y0); }
  bool operator==(const PixelBox&) const = default;
};

PixelBox intersect(PixelBox a, PixelBox b);
PixelBox unite(PixelBox a, PixelBox b);

class FrameMemory {
 public:
  enum class Change {
    // The remembered picture as it is.
    None,
    // Only the rectangles given differ from the remembered picture.
    Regions,
    // The same make-up, changed over most of the screen: drawn whole.
    Most,
    // The whole frame (another make-up, size, lens above the resting amount, or nothing remembered).
    All,
  };
  // At most this many rectangles come back; past `wholeShare` of the screen the whole frame is drawn.
  static constexpr size_t kMaxRegions = 4;
  static constexpr double kWholeShare = 0.6;

  // What drawing `list` at this size changes in the remembered frame; `regions` gets the rectangles for
  // Change::Regions. `lensStrength` is the resting lens bent into the geometry of non-overlay passes.
  Change changes(const DrawList& list, int width, int height, float lensStrength,
                 std::vector<PixelBox>& regions) const;
  // After changes(): for each batch of the list, whether it draws anything other than it did in the
  // remembered frame (its triangles, its texture's pixels, for a blob surface any of its shapes). Empty when
  // the make-up changed (Change::All): every batch is new.
  const std::vector<uint8_t>& changedBatches() const { return changedBatches_; }
  // True when `list` drawn at this size gives the remembered frame's picture.
  bool same(const DrawList& list, int width, int height) const;
  void remember(const DrawList& list, int width, int height);
  // The next frame is drawn whatever it holds (the window lost its picture, the context changed).
  void forget() { valid_ = false; }

 private:
  struct TextureState {
    const Texture* texture;
    uint64_t version;
    bool smooth;
    int width;
    int height;
    bool operator==(const TextureState&) const = default;
  };
  static void texturesOf(const DrawList& list, std::vector<TextureState>& out);

  bool valid_ = false;
  int width_ = 0;
  int height_ = 0;
  float distortion_ = 0;
  Color background_;
  std::vector<DrawVertex> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<DrawList::Batch> batches_;
  std::vector<DrawList::Batch> shapeBatches_;
  std::vector<DrawList::Pass> passes_;
  std::vector<DrawList::Surface> surfaces_;
  std::vector<ClipRect> clips_;
  std::vector<TextureState> textures_;
  mutable std::vector<TextureState> scratch_;
  mutable std::vector<uint8_t> changedBatches_;
};

}  // namespace sw::render
