#include "platform/ar/wall_pattern.h"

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
  cv::GaussianBlur(img, img, cv::Size(0, 0), 1.2);
  return out;
}

}  // namespace sw::ar
