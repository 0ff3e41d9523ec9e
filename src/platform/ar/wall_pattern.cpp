#include "platform/ar/wall_pattern.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "platform/ar/cv_image.h"

namespace sw::ar {

Image makeWallPattern(int width, int height) {
  // Drawn in the picture it returns: no copy of the whole wall.
  Image out(width, height, 3);
  cv::Mat img = asMat(out);
  img.setTo(cv::Scalar(236, 228, 212));
  cv::RNG rng(0xBA11);
  int step = 90;
  for (int y = 0; y < height + step; y += step) {
    for (int x = (y / step) % 2 * step / 2; x < width + step; x += step) {
      cv::Scalar c(200 + rng.uniform(-10, 10), 190 + rng.uniform(-10, 10), 220 + rng.uniform(-10, 10));
      cv::circle(img, cv::Point(x, y), 14, c, cv::FILLED, cv::LINE_AA);
      cv::ellipse(img, cv::Point(x + 22, y + 8), cv::Size(10, 4), 30, 0, 360, c * 0.95, cv::FILLED,
                  cv::LINE_AA);
    }
  }
  blurInBands(out, 1.2);
  return out;
}

void blurInBands(Image& image, double sigma, int bandRows) {
  cv::Mat img = asMat(image);
  // Each band is blurred with the untouched rows around it (more than the kernel reaches), and only its own
  // rows are kept: the rows kept never see the band's cut edges, only the picture's own. A band's result goes
  // back once the band below it is made, so every band reads untouched rows.
  const int halo = cvCeil(4 * sigma) + 2;
  const int band = std::max(bandRows, 2 * halo + 1);
  cv::Mat pending;
  int pendingRow = 0;
  for (int y = 0; y < img.rows; y += band) {
    const int end = std::min(img.rows, y + band);
    const int from = std::max(0, y - halo), to = std::min(img.rows, end + halo);
    cv::Mat blurred;
    // Isolated: the band is filtered as a picture of its own, as the whole picture is (the same code).
    cv::GaussianBlur(img.rowRange(from, to), blurred, cv::Size(0, 0), sigma, 0,
                     cv::BORDER_REFLECT_101 | cv::BORDER_ISOLATED);
    if (!pending.empty()) pending.copyTo(img.rowRange(pendingRow, pendingRow + pending.rows));
    pending = blurred.rowRange(y - from, end - from);
    pendingRow = y;
  }
  if (!pending.empty()) pending.copyTo(img.rowRange(pendingRow, pendingRow + pending.rows));
}

}  // namespace sw::ar
