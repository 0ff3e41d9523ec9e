/*
 * Checks the pictures of the character choice page against the way each one is drawn. A table
 * pairs every path with a look, and that look selects the rules applied once the picture has been
 * read and decoded. Missing or undecodable pictures are reported and skipped, so the pixel tests
 * always have a picture with at least one pixel.
 */
#include "content/choice_art_checks.h"

#include <optional>
#include <utility>

#include "platform/image/image_codec.h"

namespace sw::content {

namespace {

// Selects the rules in checkLook: a full opaque backdrop, a white shape that takes its colour from
// the page, or a picture in its own colours with clear corners.
enum class Look { Background, Tinted, Cutout };

struct ChoicePicture {
  const char* path;
  Look look;
};

constexpr ChoicePicture kChoice[] = {
    {"textures/ui/choice/background.png", Look::Background}, {"textures/ui/choice/podium.png", Look::Cutout},
    {"textures/ui/choice/button.png", Look::Tinted},         {"textures/ui/choice/back.png", Look::Tinted},
    {"textures/ui/choice/arrow.png", Look::Tinted},          {"textures/ui/choice/book.png", Look::Cutout},
    {"textures/ui/choice/headphones.png", Look::Cutout},
};

const uint8_t* at(const image::Image& img, int x, int y) {
  return &img.rgba[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
}

// An alpha of up to 8 out of 255 still counts as clear, which leaves room for faint edge
// smoothing.
bool cornersClear(const image::Image& img) {
  const int w = img.width - 1, h = img.height - 1;
  for (auto [x, y] : {std::pair{0, 0}, {w, 0}, {0, h}, {w, h}})
    if (at(img, x, y)[3] > 8) return false;
  return true;
}

void checkLook(const std::string& path, const image::Image& img, Look look, Report& report) {
  switch (look) {
    case Look::Background:
      // Cross-multiplied to stay in whole numbers: a picture 900 wide needs a height of 2100, as
      // 2100 * 9 = 900 * 21 = 18900.
      if (img.height * 9 < img.width * 21)
        report.add(path, "is not 21/9 as tall as wide (9:21 screens show its edge)");
      // Starts at the first alpha byte and steps a pixel at a time; the break keeps it to one
      // problem per picture.
      for (size_t i = 3; i < img.rgba.size(); i += 4)
        if (img.rgba[i] < 255) {
          report.add(path, "is not opaque");
          break;
        }
      return;
    case Look::Tinted: {
      // One pixel stands for the whole shape, so a tinted picture must be filled at its exact
      // centre.
      const uint8_t* c = at(img, img.width / 2, img.height / 2);
      if (c[0] < 245 || c[1] < 245 || c[2] < 245 || c[3] < 250)
        report.add(path, "is not white in the middle (the page tints it)");
      if (!cornersClear(img)) report.add(path, "is not transparent in its corners");
      return;
    }
    case Look::Cutout:
      if (!cornersClear(img)) report.add(path, "is not transparent in its corners");
      return;
  }
}

}  // namespace

std::vector<std::string> choiceArtPaths() {
  std::vector<std::string> out;
  for (const auto& p : kChoice) out.push_back(p.path);
  return out;
}

void checkChoiceArt(const Pack& pack, Report& report) {
  for (const auto& p : kChoice) {
    auto bytes = pack.read(p.path);
    if (!bytes) {
      report.add(p.path, "missing (the character choice page shows it)");
      continue;
    }
    auto img = image::decodeImage({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()}, p.path);
    // An empty picture is refused here because checkLook reads the corners and the middle without
    // testing bounds.
    if (!img || img->width <= 0 || img->height <= 0) {
      report.add(p.path, "is not a picture");
      continue;
    }
    checkLook(p.path, *img, p.look, report);
  }
}

}  // namespace sw::content
