/*
 * Turns PNG and JPEG bytes into RGBA8 pixels and back through libpng's simplified API and libjpeg.
 * decodeImage picks a decoder by the leading bytes; each decoder reads the header, checks the size
 * against the limits, and only then allocates the pixels. decodeTexture and readImageFile build on
 * decodeImage, writePngFile on encodePng. libjpeg leaves a fatal error by longjmp, so JPEG work is
 * split in two: an inner function holds the setjmp, and its caller owns the C++ objects and logs
 * the outcome.
 */
#include "platform/image/image_codec.h"

#include <png.h>
#include <setjmp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "platform/engine/log.h"
#include "platform/storage/storage.h"

namespace sw::image {
namespace {

// 64-bit sides keep w * h from overflowing, since both are at most maxSide by the time they are
// multiplied. With the default limits 8192x4096 passes, while 8192x8192 passes the side test and
// fails on pixels.
bool withinLimits(int64_t w, int64_t h, const DecodeLimits& limits) {
  return w > 0 && h > 0 && w <= limits.maxSide && h <= limits.maxSide && w * h <= limits.maxPixels;
}

bool isPng(std::span<const uint8_t> b) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The length test comes first so that memcmp never reads past a short buffer.
  return b.size() >= 8 && std::memcmp(b.data(), sig, 8) == 0;
}

bool isJpeg(std::span<const uint8_t> b) {
  return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

std::optional<Image> decodePng(std::span<const uint8_t> bytes, const std::string& what,
                               const DecodeLimits& limits) {
  png_image png;
  // libpng requires a zeroed png_image with its version set before the first call.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  // Reads the header only: width and height are known after it, but no pixels are decoded yet.
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    log::warn("image: cannot decode PNG ", what, ": ", png.message);
    png_image_free(&png);
    return std::nullopt;
  }
  if (!withinLimits(png.width, png.height, limits)) {
    log::warn("image: ", what, " is ", png.width, "x", png.height, ", over the size limit");
    // libpng keeps its read state until png_image_finish_read runs, so leaving before that call
    // has to free it here.
    png_image_free(&png);
    return std::nullopt;
  }
  // Asks libpng to convert any PNG, grey or palette included, to four 8-bit channels. It must be
  // set before PNG_IMAGE_SIZE, which depends on it: 100x50 gives 20000 bytes.
  png.format = PNG_FORMAT_RGBA;
  Image out;
  out.width = int(png.width);
  out.height = int(png.height);
  out.rgba.resize(PNG_IMAGE_SIZE(png));
  // No background colour and no colour map; a row stride of 0 means tightly packed rows, top row
  // first.
  if (!png_image_finish_read(&png, nullptr, out.rgba.data(), 0, nullptr)) {
    log::warn("image: cannot decode PNG ", what, ": ", png.message);
    png_image_free(&png);
    return std::nullopt;
  }
  if (PNG_IMAGE_FAILED(png)) log::warn("image: PNG ", what, ": ", png.message);
  return out;
}

struct JpegError {
  // Must stay the first member: libjpeg knows only the address of mgr, and jpegFail casts that
  // address back to the whole JpegError.
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires error_exit not to return. The text is formatted before the jump because the
// landing code destroys cinfo.
void jpegFail(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

// libjpeg prints warnings to stderr by default; they go to our log instead.
void jpegMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  log::debug("image: JPEG: ", text);
}

// Only C objects live between setjmp and the libjpeg calls that may jump back to it.
bool decodeJpegInto(std::span<const uint8_t> bytes, const DecodeLimits& limits, Image& out, JpegError& err,
                    bool& overLimit) {
  jpeg_decompress_struct cinfo;
  // Fills in all the default handlers, so the two overrides have to come after it.
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.output_message = jpegMessage;
  err.message[0] = 0;
  // Returns 0 when first called and 1 when jpegFail jumps back. It is set before
  // jpeg_create_decompress because that call can already fail. The pixel buffer belongs to the
  // caller, so a jump skips no destructor.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  if (!withinLimits(cinfo.image_width, cinfo.image_height, limits)) {
    // The caller needs the refused size for its log line; no pixels are allocated on this path.
    out.width = int(cinfo.image_width);
    out.height = int(cinfo.image_height);
    overLimit = true;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // Has to sit between jpeg_read_header, which sets a default colour space, and
  // jpeg_start_decompress, which acts on it. JPEG has no alpha, so libjpeg-turbo fills that byte
  // with 255.
  cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  out.width = int(cinfo.output_width);
  out.height = int(cinfo.output_height);
  out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
  // jpeg_read_scanlines advances output_scanline itself. Each row goes straight to its place in
  // the buffer: at width 100, row 3 starts at byte 1200.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.rgba.data() + size_t(cinfo.output_scanline) * size_t(out.width) * 4;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

std::optional<Image> decodeJpeg(std::span<const uint8_t> bytes, const std::string& what,
                                const DecodeLimits& limits) {
  Image out;
  JpegError err;
  bool overLimit = false;
  if (decodeJpegInto(bytes, limits, out, err, overLimit)) return out;
  // err.message is still empty in this case, as libjpeg itself did not fail.
  if (overLimit)
    log::warn("image: ", what, " is ", out.width, "x", out.height, ", over the size limit");
  else
    log::warn("image: cannot decode JPEG ", what, ": ", err.message);
  return std::nullopt;
}

}  // namespace

std::optional<Image> decodeImage(std::span<const uint8_t> bytes, const std::string& what,
                                 const DecodeLimits& limits) {
  if (isPng(bytes)) return decodePng(bytes, what, limits);
  if (isJpeg(bytes)) return decodeJpeg(bytes, what, limits);
  log::warn("image: ", what, " is neither PNG nor JPEG (", bytes.size(), " bytes)");
  return std::nullopt;
}

TexturePtr decodeTexture(std::span<const uint8_t> bytes, const std::string& what,
                         const DecodeLimits& limits) {
  auto image = decodeImage(bytes, what, limits);
  // decodeImage has already logged the reason.
  if (!image) return nullptr;
  auto tex = std::make_shared<Texture>();
  tex->setPixels(image->width, image->height, std::move(image->rgba));
  tex->name = what;
  return tex;
}

std::vector<uint8_t> encodePng(int width, int height, std::span<const uint8_t> rgba) {
  // The product is taken in size_t so that large sizes don't overflow int. A 2x2 picture needs 16
  // bytes; a longer buffer is accepted and its tail ignored.
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) return {};
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(width);
  png.height = png_uint_32(height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no output buffer libpng only reports the size needed; the second call writes the data.
  // The picture is therefore compressed twice.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
  // size now holds the count of bytes actually written.
  out.resize(size);
  return out;
}

namespace {

// Only C objects live between setjmp and the libjpeg calls that may jump back to it.
bool encodeJpegInto(int width, int height, const uint8_t* rgba, int quality, unsigned char*& out,
                    unsigned long& size, JpegError& err) {
  jpeg_compress_struct cinfo;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.output_message = jpegMessage;
  err.message[0] = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  // With out null and size 0, libjpeg allocates the buffer by malloc and enlarges it as the data
  // grows.
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_RGBA;
  // Derives its settings from in_color_space, so that must be set before it, and the quality after
  // it, or the defaults would overwrite the quality.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg's row type is not const, but compression only reads the pixels.
    JSAMPROW row = const_cast<uint8_t*>(rgba) + size_t(cinfo.next_scanline) * size_t(width) * 4;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // Flushes the last bytes and stores the final buffer and length in out and size, so neither is
  // complete before this call.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

std::vector<uint8_t> encodeJpeg(int width, int height, std::span<const uint8_t> rgba, int quality) {
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) return {};
  // Out-of-range quality is clamped, not refused: 0 becomes 1 and 150 becomes 100.
  quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
  unsigned char* data = nullptr;
  unsigned long size = 0;
  JpegError err;
  bool ok = encodeJpegInto(width, height, rgba.data(), quality, data, size, err);
  std::vector<uint8_t> out;
  if (ok)
    out.assign(data, data + size);
  else
    log::warn("image: cannot encode JPEG: ", err.message);
  // The buffer came from libjpeg's malloc, so it needs free rather than delete.
  std::free(data);
  return out;
}

bool writePngFile(const std::string& path, int width, int height, std::span<const uint8_t> rgba) {
  auto data = encodePng(width, height, rgba);
  // A valid PNG has at least its signature, so empty data can only mean failure.
  if (data.empty()) {
    log::error("image: cannot encode a ", width, "x", height, " PNG for ", path);
    return false;
  }
  return storage::writeFileAtomic(path,
                                  std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::optional<Image> readImageFile(const std::string& path, const DecodeLimits& limits) {
  auto bytes = storage::readFile(path);
  if (!bytes) {
    log::warn("image: cannot open ", path);
    return std::nullopt;
  }
  // The span points into bytes, which stays alive until decodeImage returns.
  return decodeImage(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()), path, limits);
}

}  // namespace sw::image
