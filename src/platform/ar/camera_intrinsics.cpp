/*
 * Builds pinhole camera parameters in pixels from a field of view or an OpenCV calibration file,
 * and rescales them to another image size. Focal lengths and centre are tied to width and height,
 * so they must change together.
 */
#include "platform/ar/camera_intrinsics.h"

#include <cmath>
#include <opencv2/core.hpp>

#include "platform/engine/log.h"

namespace sw::ar {

CameraIntrinsics CameraIntrinsics::fromHorizontalFov(int width, int height, double fovDegrees) {
  CameraIntrinsics k;
  k.width = width;
  k.height = height;
  // Half the width over the tangent of half the angle: 640 pixels at 60 degrees give 320 / 0.577,
  // about 554. Pixels are taken as square, so fy equals fx.
  double f = 0.5 * width / std::tan(0.5 * fovDegrees * CV_PI / 180.0);
  k.fx = k.fy = f;
  k.cx = 0.5 * width;
  k.cy = 0.5 * height;
  return k;
}

std::optional<CameraIntrinsics> CameraIntrinsics::fromCalibrationFile(const std::string& path) {
  try {
    cv::FileStorage fs(path, cv::FileStorage::READ);
    if (!fs.isOpened()) {
      log::warn("camera calibration: cannot open ", path);
      return std::nullopt;
    }
    cv::Mat m;
    fs["camera_matrix"] >> m;
    int w = 0, h = 0;
    fs["image_width"] >> w;
    fs["image_height"] >> h;
    if (m.rows != 3 || m.cols != 3 || w <= 0 || h <= 0) {
      log::warn("camera calibration: ", path, " lacks camera_matrix, image_width or image_height");
      return std::nullopt;
    }
    // at<double> below needs this element type, whatever the file stored.
    m.convertTo(m, CV_64F);
    CameraIntrinsics k;
    k.width = w;
    k.height = h;
    k.fx = m.at<double>(0, 0);
    k.fy = m.at<double>(1, 1);
    k.cx = m.at<double>(0, 2);
    k.cy = m.at<double>(1, 2);
    // Written as a negated test so that NaN is rejected too.
    if (!(k.fx > 0 && k.fy > 0)) return std::nullopt;
    return k;
  } catch (const cv::Exception& e) {
    log::warn("camera calibration: ", path, ": ", e.what());
    return std::nullopt;
  }
}

CameraIntrinsics CameraIntrinsics::resized(int newWidth, int newHeight) const {
  CameraIntrinsics k = *this;
  // Halving 640 to 320 turns an fx of 554 into 277, which leaves the horizontal field of view
  // unchanged.
  double sx = double(newWidth) / width, sy = double(newHeight) / height;
  k.width = newWidth;
  k.height = newHeight;
  k.fx *= sx;
  k.cx *= sx;
  k.fy *= sy;
  k.cy *= sy;
  return k;
}

double CameraIntrinsics::horizontalFovDegrees() const {
  return 2.0 * std::atan(0.5 * width / fx) * 180.0 / CV_PI;
}

}  // namespace sw::ar
