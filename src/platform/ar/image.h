// Plain pictures as the tracking layer exchanges them (gray, RGB or RGBA bytes), with decoding and encoding.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image/image_codec.h"

namespace sw::ar {

// Row-major pixels, rows top to bottom, no padding; channels 1 (gray), 3 (RGB) or 4 (RGBA).
struct Image {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<uint8_t> pixels;

  Image() = default;
  Image(int w, int h, int c)
      : width(w), height(h), channels(c), pixels(size_t(w) * size_t(h) * size_t(c), 0) {}
  bool empty() const { return width <= 0 || height <= 0 || pixels.empty(); }
  uint8_t* row(int y) { return pixels.data() + size_t(y) * size_t(width) * size_t(channels); }
  const uint8_t* row(int y) const { return pixels.data() + size_t(y) * size_t(width) * size_t(channels); }
};

// Pictures the tracking layer accepts: the project's decoder limits (a hostile header cannot ask for
// gigabytes), and for targets a usable size and shape.
inline constexpr image::DecodeLimits kPictureLimits{8192, int64_t(8192) * 4096};
inline constexpr int kMinTargetSide = 64;
inline constexpr int kMaxTargetAspect = 4;

// Decodes PNG or JPEG bytes into RGB (or gray when asked); none (one log line naming `what`) when the bytes
// are not a picture or are over the limits.
std::optional<Image> decodeImage(std::string_view bytes, bool gray = false,
                                 const std::string& what = "picture");
// Regular files only.
std::optional<Image> readImageFile(const std::string& path, bool gray = false);
// Whether a picture can serve as an image target (at least kMinTargetSide px on its short side, at most
// kMaxTargetAspect:1); why says what is wrong.
bool isUsableTargetPicture(const Image& image, std::string* why = nullptr);
// JPEG at the given quality (1..100); empty on failure.
std::string encodeJpeg(const Image& image, int quality = 90);
std::string encodePng(const Image& image);
// Writes by the file's extension (.jpg/.jpeg or .png); false on failure.
bool writeImageFile(const std::string& path, const Image& image);
// A copy with one channel.
Image toGray(const Image& image);
// A copy as RGBA8, as the engine's textures keep pixels.
std::vector<uint8_t> toRgba(const Image& image);

}  // namespace sw::ar
