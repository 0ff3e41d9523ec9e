#include "platform/ar/camera_source.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <vector>

#include "platform/ar/cv_image.h"
#include "platform/ar/virtual_camera.h"
#include "platform/engine/log.h"

namespace sw::ar {

namespace {

namespace fs = std::filesystem;

// A V4L2 device or a video file, through OpenCV's capture.
class CaptureSource : public CameraSource {
 public:
  CaptureSource(std::unique_ptr<cv::VideoCapture> capture, std::string what, bool live)
      : capture_(std::move(capture)), what_(std::move(what)), live_(live) {
    width_ = int(capture_->get(cv::CAP_PROP_FRAME_WIDTH));
    height_ = int(capture_->get(cv::CAP_PROP_FRAME_HEIGHT));
  }
  bool grab(Image& rgb) override {
    if (ended_) return false;
    cv::Mat bgr;
    if (!capture_->read(bgr) || bgr.empty()) {
      ended_ = true;
      log::info("camera: ", what_, live_ ? " stopped delivering frames" : " has ended");
      return false;
    }
    cv::Mat out;
    cv::cvtColor(bgr, out, bgr.channels() == 1 ? cv::COLOR_GRAY2RGB : cv::COLOR_BGR2RGB);
    width_ = out.cols;
    height_ = out.rows;
    rgb = fromMat(out);
    return true;
  }
  std::string describe() const override { return what_; }
  int width() const override { return width_; }
  int height() const override { return height_; }
  bool live() const override { return live_; }

 private:
  std::unique_ptr<cv::VideoCapture> capture_;
  std::string what_;
  bool live_;
  bool ended_ = false;
  int width_ = 0, height_ = 0;
};

// Pictures of a folder in name order, one per frame, like a video.
class FolderSource : public CameraSource {
 public:
  FolderSource(std::string folder, std::vector<std::string> files)
      : folder_(std::move(folder)), files_(std::move(files)) {}
  bool grab(Image& rgb) override {
    while (next_ < files_.size()) {
      const auto& path = files_[next_++];
      auto img = readImageFile(path);
      if (!img) {
        log::warn("camera: cannot decode ", path, "; skipped");
        continue;
      }
      width_ = img->width;
      height_ = img->height;
      rgb = std::move(*img);
      return true;
    }
    if (!ended_) log::info("camera: folder ", folder_, " has ended");
    ended_ = true;
    return false;
  }
  std::string describe() const override {
    return "folder " + folder_ + " (" + std::to_string(files_.size()) + " pictures)";
  }
  int width() const override { return width_; }
  int height() const override { return height_; }

 private:
  std::string folder_;
  std::vector<std::string> files_;
  size_t next_ = 0;
  bool ended_ = false;
  int width_ = 0, height_ = 0;
};

bool isPicture(const fs::path& p) {
  std::string ext = p.extension().string();
  for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".bmp";
}

std::unique_ptr<CameraSource> openDevice(const std::string& path, int index, const CameraSourceOptions& o) {
  auto cap = std::make_unique<cv::VideoCapture>();
  bool ok = index >= 0 ? cap->open(index, cv::CAP_V4L2) : cap->open(path, cv::CAP_V4L2);
  if (!ok || !cap->isOpened()) return nullptr;
  cap->set(cv::CAP_PROP_FRAME_WIDTH, o.width);
  cap->set(cv::CAP_PROP_FRAME_HEIGHT, o.height);
  std::string what = "device " + (index >= 0 ? "/dev/video" + std::to_string(index) : path);
  return std::make_unique<CaptureSource>(std::move(cap), what, true);
}

std::unique_ptr<CameraSource> openVirtual(const CameraSourceOptions& o) {
  if (o.picturesFolder.empty()) {
    log::warn("camera: no picture folder for the virtual camera; the wall stays blank");
    return std::make_unique<VirtualCamera>(std::vector<Image>{}, o.width, o.height);
  }
  return VirtualCamera::fromFolder(o.picturesFolder, o.width, o.height);
}

}  // namespace

std::unique_ptr<CameraSource> openCameraSource(const std::string& setting, const CameraSourceOptions& options) {
  if (setting == "virtual") return openVirtual(options);
  if (setting.empty()) {
    if (options.allowDevice && fs::exists("/dev/video0")) {
      try {
        if (auto dev = openDevice("/dev/video0", -1, options)) return dev;
      } catch (const cv::Exception& e) {
        log::warn("camera: /dev/video0: ", e.what());
      }
    }
    log::info("camera: no device found; using the virtual camera");
    return openVirtual(options);
  }
  bool digits = std::all_of(setting.begin(), setting.end(),
                            [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  try {
    if (digits) {
      int index = -1;
      auto [end, ec] = std::from_chars(setting.data(), setting.data() + setting.size(), index);
      if (ec != std::errc() || end != setting.data() + setting.size() || index > 255) {
        log::error("camera: no device number ", setting);
        return nullptr;
      }
      if (auto dev = openDevice("", index, options)) return dev;
      log::error("camera: cannot open device ", setting);
      return nullptr;
    }
    if (setting.rfind("/dev/", 0) == 0) {
      if (auto dev = openDevice(setting, -1, options)) return dev;
      log::error("camera: cannot open device ", setting);
      return nullptr;
    }
    std::error_code ec;
    if (fs::is_directory(setting, ec)) {
      std::vector<std::string> files;
      for (auto& e : fs::directory_iterator(setting, ec))
        if (e.is_regular_file() && isPicture(e.path())) files.push_back(e.path().string());
      std::sort(files.begin(), files.end());
      if (files.empty()) {
        log::error("camera: folder ", setting, " holds no pictures");
        return nullptr;
      }
      return std::make_unique<FolderSource>(setting, std::move(files));
    }
    if (!fs::exists(setting, ec)) {
      log::error("camera: no such device, folder or file: ", setting);
      return nullptr;
    }
    // A named pipe or a socket would block the start.
    if (!fs::is_regular_file(setting, ec)) {
      log::error("camera: ", setting, " is not a regular video file");
      return nullptr;
    }
    auto cap = std::make_unique<cv::VideoCapture>();
    if (!cap->open(setting, cv::CAP_ANY) || !cap->isOpened()) {
      log::error("camera: cannot read video file ", setting);
      return nullptr;
    }
    return std::make_unique<CaptureSource>(std::move(cap), "video " + setting, false);
  } catch (const cv::Exception& e) {
    log::error("camera: ", setting, ": ", e.what());
    return nullptr;
  }
}

}  // namespace sw::ar
