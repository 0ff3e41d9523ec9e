// A texture as the engine keeps it: RGBA8 pixels on the CPU side, a version that grows whenever the pixels
// change (the renderer uploads again then), and a slot for the renderer's own GPU object. A picture that
// nothing reads back may let the renderer free its CPU copy once the GPU has it.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sw {

class Texture {
 public:
  Texture() = default;
  Texture(int width, int height) { resize(width, height); }
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  // Row 0 is the top row of the picture. Empty once the pixels live only on the GPU (pixelsDropped()).
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  std::vector<uint8_t>& editPixels() {
    version_ = nextVersion();
    dropped_ = false;
    return pixels_;
  }
  void resize(int width, int height) {
    width_ = width < 0 ? 0 : width;
    height_ = height < 0 ? 0 : height;
    pixels_.assign(size_t(width_) * size_t(height_) * 4, 0);
    version_ = nextVersion();
    dropped_ = false;
  }
  void setPixels(int width, int height, std::vector<uint8_t> rgba) {
    width_ = width;
    height_ = height;
    pixels_ = std::move(rgba);
    version_ = nextVersion();
    dropped_ = false;
  }
  // Whether the renderer may free the pixels once they are on the GPU: set by the owner of a picture that
  // nothing reads back (decoded pictures); a texture edited in place (the glyph atlas) keeps them.
  bool gpuOnly = false;
  // Frees the CPU copy and keeps the size and the version: the GPU's copy is the picture from now on.
  void dropPixels() {
    std::vector<uint8_t>().swap(pixels_);
    dropped_ = true;
  }
  bool pixelsDropped() const { return dropped_; }
  // Unique across all textures of the process, so that a texture made where a freed one lived never
  // passes for it.
  uint64_t version() const { return version_; }
  // Where the picture came from (for logs and snapshots).
  std::string name;
  // Linear filtering when drawn scaled (default), or nearest.
  bool smooth = true;

  // The renderer's GPU object for this texture; opaque to everything else.
  struct GpuData {
    virtual ~GpuData() = default;
  };
  std::unique_ptr<GpuData> gpu;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> pixels_;
  uint64_t version_ = 0;
  bool dropped_ = false;

  static uint64_t nextVersion() {
    static std::atomic<uint64_t> last{0};
    return ++last;
  }
};

using TexturePtr = std::shared_ptr<Texture>;

}  // namespace sw
