// The pinhole model of a camera: focal lengths and principal point in pixels, for one picture size.
#pragma once
#include <optional>
#include <string>

namespace sw::ar {

struct CameraIntrinsics {
  int width = 640;
  int height = 480;
  double fx = 554.26;
  double fy = 554.26;
  double cx = 320;
  double cy = 240;

  // Square pixels, centred principal point, from the horizontal field of view in degrees.
  static CameraIntrinsics fromHorizontalFov(int width, int height, double fovDegrees = 60);
  // An OpenCV calibration file (YAML, XML or JSON with camera_matrix, image_width, image_height);
  // none when it cannot be read.
  static std::optional<CameraIntrinsics> fromCalibrationFile(const std::string& path);
  // The same camera for another picture size (scales focal lengths and principal point).
  CameraIntrinsics resized(int newWidth, int newHeight) const;
  double horizontalFovDegrees() const;
};

}  // namespace sw::ar
