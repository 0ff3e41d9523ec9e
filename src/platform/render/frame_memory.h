// What the last drawn frame was made of, so that a frame made of exactly the same (triangles, textures at
// the same pixels, passes, lens, size) is not drawn again: the window keeps showing the picture. No GL.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/render/draw_list.h"

namespace sw::render {

class FrameMemory {
 public:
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
};

}  // namespace sw::render
