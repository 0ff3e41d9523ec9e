/*
 * Draws procedural images with OpenCV from seeded random numbers, so no image files are needed.
 * Targets and distractors go through one drawing routine and differ only in the seed passed to it,
 * while rooms have their own simpler drawing. A local generator is created for each picture, so
 * pictures share no state and can be made in any order. Within a picture the draws form one
 * sequence, so adding or removing one changes everything drawn after it.
 */
#include "platform/ar/synthetic/target_pictures.h"

#include <opencv2/imgproc.hpp>
#include <string>

#include "platform/ar/cv_image.h"

namespace sw::ar {

namespace {

// The upper bound is exclusive: 60 and 230 give channel values from 60 to 229.
cv::Scalar randomColour(cv::RNG& rng, int lo = 0, int hi = 256) {
  return cv::Scalar(rng.uniform(lo, hi), rng.uniform(lo, hi), rng.uniform(lo, hi));
}

// Shapes, strokes, text and texture: rich in corners at every size, different for every seed.
cv::Mat drawPicture(uint64_t seed, int width, int height) {
  cv::RNG rng(seed * 0x9E3779B97F4A7C15ull + 12345);
  cv::Mat img(height, width, CV_8UC3);
  cv::Scalar a = randomColour(rng, 60, 230), b = randomColour(rng, 60, 230);
  for (int y = 0; y < height; ++y) {
    // The divisor is at least 1, so a picture one row high doesn't divide by zero.
    double t = double(y) / std::max(1, height - 1);
    img.row(y).setTo(a * (1 - t) + b * t);
  }
  // Scales sizes to the shorter side: 400 by 500 gives 1, while 200 by 250 gives 0.5 and large
  // radii of 15 to 55 pixels.
  double unit = std::min(width, height) / 400.0;
  // Large shapes (they survive at 80 px wide).
  for (int i = 0; i < 14; ++i) {
    cv::Point c(rng.uniform(0, width), rng.uniform(0, height));
    int r = int(rng.uniform(30.0, 110.0) * unit);
    cv::Scalar col = randomColour(rng);
    switch (rng.uniform(0, 4)) {
      case 0:
        cv::circle(img, c, r, col, cv::FILLED, cv::LINE_AA);
        break;
      case 1:
        cv::rectangle(img, c, c + cv::Point(r, int(r * rng.uniform(0.4, 1.6))), col, cv::FILLED);
        break;
      case 2: {
        std::vector<cv::Point> poly;
        int n = rng.uniform(3, 7);
        for (int k = 0; k < n; ++k) poly.push_back(c + cv::Point(rng.uniform(-r, r), rng.uniform(-r, r)));
        cv::fillPoly(img, std::vector<std::vector<cv::Point>>{poly}, col, cv::LINE_AA);
        break;
      }
      default:
        cv::ellipse(img, c, cv::Size(r, r / 2 + 1), rng.uniform(0.0, 180.0), 0, 360, col, cv::FILLED,
                    cv::LINE_AA);
    }
  }
  // Middle detail: outlines and strokes.
  for (int i = 0; i < 30; ++i) {
    cv::Point p(rng.uniform(0, width), rng.uniform(0, height));
    cv::Point q = p + cv::Point(int(rng.uniform(-80.0, 80.0) * unit), int(rng.uniform(-80.0, 80.0) * unit));
    // Small pictures can truncate the thickness to 0, which OpenCV rejects, hence the minimum of
    // 1.
    cv::line(img, p, q, randomColour(rng), std::max(1, int(rng.uniform(2.0, 7.0) * unit)), cv::LINE_AA);
  }
  for (int i = 0; i < 10; ++i) {
    cv::Point c(rng.uniform(0, width), rng.uniform(0, height));
    cv::circle(img, c, int(rng.uniform(8.0, 40.0) * unit), randomColour(rng), std::max(1, int(3 * unit)),
               cv::LINE_AA);
  }
  // Fine detail: small dots and a word.
  for (int i = 0; i < 120; ++i) {
    cv::Point c(rng.uniform(0, width), rng.uniform(0, height));
    cv::circle(img, c, std::max(1, int(rng.uniform(2.0, 6.0) * unit)), randomColour(rng), cv::FILLED);
  }
  std::string word;
  for (int i = 0; i < 5; ++i) word += char('A' + rng.uniform(0, 26));
  cv::putText(img, word, cv::Point(int(width * 0.1), int(height * rng.uniform(0.3, 0.9))),
              cv::FONT_HERSHEY_DUPLEX, 2.0 * unit, randomColour(rng, 0, 80), std::max(1, int(4 * unit)),
              cv::LINE_AA);
  // Paper texture.
  cv::Mat noisy;
  // Signed 16-bit values hold the negative noise and sums above 255; the conversion back to 8 bits
  // saturates, so 250 + 12 becomes 255.
  img.convertTo(noisy, CV_16SC3);
  cv::Mat n16(height, width, CV_16SC3);
  rng.fill(n16, cv::RNG::NORMAL, 0, 6);
  noisy += n16;
  noisy.convertTo(img, CV_8UC3);
  return img;
}

}  // namespace

// Each seed owns a block of 1000 indices: seed 1 and index 3 draw from 1003, but index 1000 would
// repeat seed 2's first picture.
Image makeTargetPicture(int index, int width, int height, uint64_t seed) {
  return fromMat(drawPicture(seed * 1000 + uint64_t(index), width, height));
}

std::vector<Image> makeTargetPictures(int count, int width, int height, uint64_t seed) {
  std::vector<Image> out;
  for (int i = 0; i < count; ++i) out.push_back(makeTargetPicture(i, width, height, seed));
  return out;
}

// These seeds start near 3.5 billion, far above the 1000 onwards that targets use with the default
// seed.
Image makeDistractorPicture(int index, int width, int height) {
  return fromMat(drawPicture(0xD15C0000ull + uint64_t(index), width, height));
}

Image makeRoomPicture(int index, int width, int height) {
  cv::RNG rng(0x5005ull + uint64_t(index) * 7919);
  cv::Mat img(height, width, CV_8UC3);
  cv::Scalar wall = randomColour(rng, 120, 240), floor = randomColour(rng, 40, 160);
  int horizon = int(height * rng.uniform(0.55, 0.8));
  for (int y = 0; y < height; ++y) {
    double t = double(y) / height;
    // Brightness rises down the wall: a row at 0.5 of the height gets a factor of 0.95.
    img.row(y).setTo(y < horizon ? wall * (0.8 + 0.3 * t) : floor * (0.7 + 0.3 * t));
  }
  for (int i = 0; i < 4; ++i) {
    cv::Point p(rng.uniform(0, width), rng.uniform(height / 4, height));
    cv::Size s(int(width * rng.uniform(0.08, 0.3)), int(height * rng.uniform(0.1, 0.4)));
    cv::rectangle(img, p, p + cv::Point(s.width, s.height), randomColour(rng, 30, 200), cv::FILLED);
  }
  // Blurring comes last so that it also softens the horizon and furniture edges; the zero size
  // lets OpenCV derive the kernel from sigma.
  cv::GaussianBlur(img, img, cv::Size(0, 0), 2.0);
  return fromMat(img);
}

}  // namespace sw::ar
