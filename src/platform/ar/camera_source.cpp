/*
 * Turns a --camera setting into a source of RGB frames and holds the two sources that play from
 * disk, a video file and a folder of pictures. Both are pulled: each grab() decodes forward until
 * it has one picture or reaches the end, after which it keeps returning false. openCameraSource
 * tries the meanings of a setting in a fixed order (virtual, empty, device number, /dev/ path,
 * folder, regular file), and the first that matches decides. cameraSettingExists answers
 * beforehand, without opening anything, whether the name leads anywhere.
 */
#include "platform/ar/camera_source.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/ar/v4l2_camera.h"
#include "platform/ar/virtual_camera.h"
#include "platform/engine/log.h"
#include "platform/video/video_decoder.h"

namespace sw::ar {

namespace {

namespace fs = std::filesystem;

// A video file through the project's video decoder, one decoded frame per grab.
class VideoFileSource : public CameraSource {
 public:
  VideoFileSource(std::unique_ptr<video::VideoDecoder> decoder, const std::string& path)
      : decoder_(std::move(decoder)), what_("video " + path) {}
  bool grab(Image& rgb) override {
    if (ended_) return false;
    if (!decoder_->decodeNext()) {
      ended_ = true;
      log::info("camera: ", what_, " has ended");
      return false;
    }
    decoder_->holdFrame();
    if (!decoder_->heldRgba(rgba_)) return false;
    const int w = decoder_->width(), h = decoder_->height();
    // The caller's picture is reused while its size and channel count fit, so a steady video does
    // not allocate a new buffer per frame.
    if (rgb.width != w || rgb.height != h || rgb.channels != 3) rgb = Image(w, h, 3);
    const size_t n = size_t(w) * size_t(h);
    // Drops the alpha byte of each pixel: pixel 5 is read from bytes 20 to 22 of rgba_ and written
    // to bytes 15 to 17 of rgb.
    for (size_t i = 0; i < n; ++i) std::memcpy(&rgb.pixels[i * 3], &rgba_[i * 4], 3);
    return true;
  }
  std::string describe() const override { return what_; }
  int width() const override { return decoder_->width(); }
  int height() const override { return decoder_->height(); }

 private:
  std::unique_ptr<video::VideoDecoder> decoder_;
  std::string what_;
  std::vector<uint8_t> rgba_;
  bool ended_ = false;
};

// Pictures of a folder in name order, one per frame, like a video.
class FolderSource : public CameraSource {
 public:
  // Plays the files in the order given, so the caller has to sort them first.
  FolderSource(std::string folder, std::vector<std::string> files)
      : folder_(std::move(folder)), files_(std::move(files)) {}
  bool grab(Image& rgb) override {
    while (next_ < files_.size()) {
      // The index moves on before decoding, so a broken file is passed over once and not tried
      // again; the loop then looks for the next good picture within the same call.
      const auto& path = files_[next_++];
      auto img = readImageFile(path);
      if (!img) {
        log::warn("camera: cannot decode ", path, "; skipped");
        continue;
      }
      // The size is that of the last decoded picture: 0 before the first grab, and it may change
      // from one picture to the next.
      width_ = img->width;
      height_ = img->height;
      rgb = std::move(*img);
      return true;
    }
    // ended_ serves only to log the end once; the end itself is known from next_.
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
  // The cast is needed because tolower is undefined for negative char values, which bytes above
  // 127 become where char is signed.
  for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".bmp";
}

// Returns null after a warning when the device does not open; the caller decides whether that is
// an error or a reason to use the virtual camera.
std::unique_ptr<CameraSource> openDevice(const std::string& path, const CameraSourceOptions& o) {
  std::string error;
  auto cam = V4l2Camera::open(path, o.width, o.height, error);
  if (!cam) log::warn("camera: ", path, ": ", error);
  return cam;
}

std::unique_ptr<CameraSource> openVirtual(const CameraSourceOptions& o) {
  if (o.picturesFolder.empty()) {
    log::warn("camera: no picture folder for the virtual camera; the wall stays blank");
    return std::make_unique<VirtualCamera>(std::vector<Image>{}, o.width, o.height);
  }
  return VirtualCamera::fromFolder(o.picturesFolder, o.width, o.height);
}

}  // namespace

bool cameraSettingExists(const std::string& setting, std::string& why) {
  if (setting == "virtual") return true;
  std::string path = setting;
  // all_of is true for an empty range, hence the separate test that keeps an empty setting from
  // counting as a number.
  bool digits = !setting.empty() && std::all_of(setting.begin(), setting.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
  if (digits) {
    int index = -1;
    auto [end, ec] = std::from_chars(setting.data(), setting.data() + setting.size(), index);
    // A number too large for int fails through ec, and 256 parses but is over the limit. Leading
    // zeros vanish in the conversion, so "007" becomes /dev/video7.
    if (ec != std::errc() || end != setting.data() + setting.size() || index > 255) {
      why = "--camera " + setting + ": there is no device number " + setting;
      return false;
    }
    path = "/dev/video" + std::to_string(index);
  }
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    why = "--camera " + setting + ": no such device, folder or file (" + path +
          "); use virtual, a device such as /dev/video0, a video file or a folder of pictures";
    return false;
  }
  return true;
}

std::unique_ptr<CameraSource> openCameraSource(const std::string& setting,
                                               const CameraSourceOptions& options) {
  if (setting == "virtual") return openVirtual(options);
  if (setting.empty()) {
    // A device that is present but does not open is no error here: control falls through to the
    // virtual camera.
    if (options.allowDevice && fs::exists("/dev/video0"))
      if (auto dev = openDevice("/dev/video0", options)) return dev;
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
      if (auto dev = openDevice("/dev/video" + std::to_string(index), options)) return dev;
      log::error("camera: cannot open device ", setting);
      return nullptr;
    }
    // Device paths are taken before the file tests below, since a device node is not a regular
    // file and would be turned away there.
    if (setting.rfind("/dev/", 0) == 0) {
      if (auto dev = openDevice(setting, options)) return dev;
      log::error("camera: cannot open device ", setting);
      return nullptr;
    }
    std::error_code ec;
    if (fs::is_directory(setting, ec)) {
      std::vector<std::string> files;
      // If the folder cannot be opened, the error code makes the iterator an end iterator, the
      // list stays empty and the setting is refused below.
      for (auto& e : fs::directory_iterator(setting, ec))
        if (e.is_regular_file() && isPicture(e.path())) files.push_back(e.path().string());
      // Directory order is unspecified. The sort compares text, so "10.jpg" comes before "2.jpg";
      // numbered frames need leading zeros to play in sequence.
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
    std::string error;
    auto decoder = video::VideoDecoder::open(setting, error);
    if (!decoder) {
      log::error("camera: cannot read video file ", setting, ": ", error);
      return nullptr;
    }
    return std::make_unique<VideoFileSource>(std::move(decoder), setting);
  } catch (const std::exception& e) {
    log::error("camera: ", setting, ": ", e.what());
    return nullptr;
  }
}

}  // namespace sw::ar
