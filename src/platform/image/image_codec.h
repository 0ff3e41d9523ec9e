// PNG and JPEG pictures to and from RGBA8 pixels: the one decoder of the project (content loads, target
// pictures, camera pictures), with size limits; PNG for screenshots, JPEG for copied target pictures.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/texture.h"

namespace sw::image {

// RGBA8 pixels, row 0 at the top, as sw::Texture keeps them.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// Guards against pictures that would exhaust memory (a damaged header or a hostile file).
struct DecodeLimits {
  int maxSide = 8192;
  int64_t maxPixels = int64_t(8192) * 4096;
};

// Decodes PNG or JPEG data, told apart by their signatures. On anything else, a damaged file or a picture
// over the limits: no image, and one log line naming `what` (a path, for the log only).
std::optional<Image> decodeImage(std::span<const uint8_t> bytes, const std::string& what = "image",
                                 const DecodeLimits& limits = {});

// The same, straight into an engine texture named `what`; null on failure.
TexturePtr decodeTexture(std::span<const uint8_t> bytes, const std::string& what = "image",
                         const DecodeLimits& limits = {});

// PNG file data of RGBA8 pixels (row 0 at the top); empty on failure.
std::vector<uint8_t> encodePng(int width, int height, std::span<const uint8_t> rgba);
// JPEG file data at quality 1..100 of RGBA8 pixels (alpha dropped); empty on failure.
std::vector<uint8_t> encodeJpeg(int width, int height, std::span<const uint8_t> rgba, int quality = 90);
// Writes a PNG file atomically; false (and a log line) when it cannot.
bool writePngFile(const std::string& path, int width, int height, std::span<const uint8_t> rgba);
// Reads and decodes a picture file; no image (and a log line) when it cannot.
std::optional<Image> readImageFile(const std::string& path, const DecodeLimits& limits = {});

}  // namespace sw::image
