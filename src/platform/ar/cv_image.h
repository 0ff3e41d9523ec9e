// Bridges between our plain pictures and OpenCV matrices; private to the tracking layer (colour order RGB).
#pragma once
#include <opencv2/core.hpp>

#include "platform/ar/image.h"

namespace sw::ar {

// A view on the image's bytes (no copy); the image must outlive it.
inline cv::Mat asMat(const Image& image) {
  int type = image.channels == 1 ? CV_8UC1 : image.channels == 3 ? CV_8UC3 : CV_8UC4;
  return cv::Mat(image.height, image.width, type, const_cast<uint8_t*>(image.pixels.data()));
}

inline Image fromMat(const cv::Mat& mat) {
  cv::Mat m = mat.isContinuous() ? mat : mat.clone();
  Image out(m.cols, m.rows, m.channels());
  std::memcpy(out.pixels.data(), m.data, out.pixels.size());
  return out;
}

// Gray copy of a view, whatever its channel count.
cv::Mat grayOf(const cv::Mat& m);

}  // namespace sw::ar
