// A webcam read through Video4Linux2 directly: memory-mapped buffers, YUYV or Motion-JPEG frames, RGB out.
#pragma once
#include <memory>
#include <string>

#include "platform/ar/camera_source.h"

namespace sw::ar {

class V4l2Camera : public CameraSource {
 public:
  // Opens the device and starts streaming at the size nearest to width x height that it offers; none (with
  // error set) when it is no capture device or offers neither format.
  static std::unique_ptr<V4l2Camera> open(const std::string& path, int width, int height, std::string& error);
  ~V4l2Camera() override;
  V4l2Camera(const V4l2Camera&) = delete;
  V4l2Camera& operator=(const V4l2Camera&) = delete;

  bool grab(Image& rgb) override;
  std::string describe() const override { return "device " + path_; }
  int width() const override { return width_; }
  int height() const override { return height_; }
  bool live() const override { return true; }

 private:
  struct Buffer {
    void* start = nullptr;
    size_t length = 0;
  };
  V4l2Camera() = default;
  bool fail(const std::string& what);

  std::string path_;
  int fd_ = -1;
  int width_ = 0, height_ = 0;
  unsigned format_ = 0;
  size_t bytesPerLine_ = 0;
  Buffer buffers_[4];
  int bufferCount_ = 0;
  bool streaming_ = false;
  bool ended_ = false;
};

// Converts one YUYV (4:2:2) frame into RGB; exposed for tests.
void yuyvToRgb(const uint8_t* yuyv, size_t bytesPerLine, int width, int height, Image& rgb);

}  // namespace sw::ar
