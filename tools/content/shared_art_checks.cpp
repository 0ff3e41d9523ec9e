/*
 * Decodes a fixed table of pictures and one numbered frame sequence from a pack, and measures
 * their pixels against what the pages need. A table entry goes through decode and then checkLook,
 * which picks its test by the entry's Look; the frames skip checkLook and are held to one common
 * size and clear corners. Problems are added to the Report and the run goes on, so one broken
 * picture does not hide the others. decode lets through positive dimensions only, which the pixel
 * helpers rely on.
 */
#include "content/shared_art_checks.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "core/content_records.h"
#include "platform/image/image_codec.h"

namespace sw::content {

namespace {

// Selects the test in checkLook: Tinted asks for a white centre and clear corners, Opaque for
// near-white pixels at full alpha throughout, Soft for a white centre, clear corners and a gradual
// fall of alpha.
enum class Look { Tinted, Opaque, Soft };

struct SharedPicture {
  const char* path;
  Look look;
};

constexpr SharedPicture kShared[] = {
    {"textures/ui/transition/blob.png", Look::Tinted}, {"textures/ui/transition/circle.png", Look::Tinted},
    {"textures/ui/whiteLayer.png", Look::Opaque},      {"textures/ui/blobs/blob.png", Look::Soft},
    {"textures/ui/blobs/drop.png", Look::Soft},        {"textures/ui/wavePoint.png", Look::Tinted},
};

// The decoded picture, or none with one problem (missing files are the fixed paths' problem).
std::optional<image::Image> decode(const Pack& pack, const std::string& path, Report& report) {
  auto bytes = pack.read(path);
  if (!bytes) {
    report.add(path, "missing (the pages read it)");
    return std::nullopt;
  }
  auto img = image::decodeImage({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()}, path);
  // A zero size is refused here because at() and its callers index pixels without a bounds test.
  if (!img || img->width <= 0 || img->height <= 0) {
    report.add(path, "is not a picture");
    return std::nullopt;
  }
  return img;
}

// Points at the four RGBA bytes of one pixel, inside the image's own buffer; x and y must lie
// within the picture.
const uint8_t* at(const image::Image& img, int x, int y) {
  return &img.rgba[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
}

// Alpha up to 8 of 255 still counts as clear, so a faint residue passes.
bool cornersClear(const image::Image& img) {
  const int w = img.width - 1, h = img.height - 1;
  for (auto [x, y] : {std::pair{0, 0}, {w, 0}, {0, h}, {w, h}})
    if (at(img, x, y)[3] > 8) return false;
  return true;
}

void checkLook(const std::string& path, const image::Image& img, Look look, Report& report) {
  if (img.width != img.height) report.add(path, "is not square");
  const uint8_t* centre = at(img, img.width / 2, img.height / 2);
  const bool white = centre[0] > 245 && centre[1] > 245 && centre[2] > 245;
  switch (look) {
    case Look::Opaque:
      // Stops at the first pixel that is off, so a bad picture gives one problem and not
      // thousands.
      for (size_t i = 0; i < img.rgba.size(); i += 4)
        if (img.rgba[i] < 250 || img.rgba[i + 1] < 250 || img.rgba[i + 2] < 250 || img.rgba[i + 3] < 255) {
          report.add(path, "is not opaque white");
          return;
        }
      return;
    case Look::Tinted:
      if (!white || centre[3] < 250) report.add(path, "is not white in the middle (the pages tint it)");
      if (!cornersClear(img)) report.add(path, "is not transparent in its corners");
      return;
    case Look::Soft: {
      if (!white || centre[3] < 230) report.add(path, "is not a white shape full in the middle");
      if (!cornersClear(img)) report.add(path, "is not transparent in its corners");
      // The field must fall gradually, or the blob layer's surface shows steps: no jump between neighbours.
      int jump = 0;
      for (int y = 0; y < img.height; ++y)
        for (int x = 1; x < img.width; ++x)
          jump = std::max(jump, std::abs(at(img, x, y)[3] - at(img, x - 1, y)[3]));
      // The allowed step shrinks as the picture grows: at 256 wide a jump of 23 passes (5888
      // against 6120) and 24 fails (6144).
      if (jump * img.width > 255 * 24)
        report.add(path, "has a hard edge (a soft shape's alpha must fall smoothly)");
      return;
    }
  }
}

}  // namespace

std::vector<std::string> sharedArtPaths() {
  std::vector<std::string> out;
  for (const auto& p : kShared) out.push_back(p.path);
  return out;
}

void checkSharedArt(const Pack& pack, Report& report) {
  for (const auto& p : kShared)
    if (auto img = decode(pack, p.path, report)) checkLook(p.path, *img, p.look, report);
  // -1 means that no frame has decoded yet. The first one that does sets the size, so frame 2
  // becomes the reference when frame 1 is missing.
  int width = -1, height = -1;
  for (int n = 1; n <= kSequenceFrames; ++n) {
    const std::string path = core::paths::frameSequence(kSequenceId, n);
    auto img = decode(pack, path, report);
    if (!img) continue;
    if (width < 0) {
      width = img->width;
      height = img->height;
    } else if (img->width != width || img->height != height) {
      report.add(path, "is " + std::to_string(img->width) + "x" + std::to_string(img->height) +
                           ", the sequence's first picture " + std::to_string(width) + "x" +
                           std::to_string(height));
    }
    if (!cornersClear(*img)) report.add(path, "is not transparent in its corners");
  }
}

}  // namespace sw::content
