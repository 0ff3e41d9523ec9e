/*
 * Checks that each application icon in a pack exists, decodes, has the size its file name states,
 * and has clear corners around a solid middle. The path list and the check both build their names
 * from the same size table, so a size added there reaches both. A failed step skips the later ones
 * for that icon, since they read what it established.
 */
#include "content/app_icon_checks.h"

#include <utility>

#include "platform/image/image_codec.h"

namespace sw::content {

namespace {

constexpr int kIconSizes[] = {256, 64};

std::string iconPath(int size) { return "icons/storywall-" + std::to_string(size) + ".png"; }

uint8_t alphaAt(const image::Image& img, int x, int y) {
  // Pixels are four bytes each in rows without padding, and alpha is the fourth; x and y must lie
  // inside the picture.
  return img.rgba[(size_t(y) * size_t(img.width) + size_t(x)) * 4 + 3];
}

}  // namespace

std::vector<std::string> appIconPaths() {
  std::vector<std::string> paths;
  for (int size : kIconSizes) paths.push_back(iconPath(size));
  return paths;
}

void checkAppIcons(const Pack& pack, Report& report) {
  for (int size : kIconSizes) {
    const std::string path = iconPath(size);
    auto bytes = pack.read(path);
    if (!bytes) {
      report.add(path, "missing (the window and the desktop entry show it)");
      continue;
    }
    auto img = image::decodeImage({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()}, path);
    if (!img) {
      report.add(path, "is not a picture");
      continue;
    }
    if (img->width != size || img->height != size) {
      report.add(path, "is " + std::to_string(img->width) + "x" + std::to_string(img->height) + ", not " +
                           std::to_string(size) + "x" + std::to_string(size));
      continue;
    }
    // The exact size is known by now, so these coordinates are inside the picture.
    const int e = size - 1;
    bool cornersClear = true;
    for (auto [x, y] : {std::pair{0, 0}, {e, 0}, {0, e}, {e, e}})
      if (alphaAt(*img, x, y) > 8) cornersClear = false;
    if (!cornersClear) report.add(path, "is not transparent in its corners");
    if (alphaAt(*img, size / 2, size / 2) < 250) report.add(path, "is not opaque in its middle");
  }
}

}  // namespace sw::content
