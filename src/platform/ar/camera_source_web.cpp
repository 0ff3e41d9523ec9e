// The browser build's camera sources: the page's camera (getUserMedia, camera_web.js) or the virtual camera.
// A camera that the family refuses, or that the device lacks, gives way to the virtual camera, which the scan
// page then offers as its practice wall by touch.
#include <emscripten.h>

#include <atomic>

#include "platform/ar/camera_source.h"
#include "platform/ar/virtual_camera.h"
#include "platform/engine/log.h"

namespace sw::ar {
namespace {

enum CameraState { kIdle = 0, kPending = 1, kLive = 2, kRefused = 3, kAbsent = 4 };

// Asks the page for its camera (once) and says where that stands; on the main thread, where the page lives.
int startPageCamera(int width, int height) {
  return MAIN_THREAD_EM_ASM_INT({ return storywallCamera.start($0, $1); }, width, height);
}

// Copies the newest picture of the page's camera, cropped to fill width x height, into rgb as RGB rows.
int grabPageCamera(uint8_t* rgb, int width, int height) {
  return MAIN_THREAD_EM_ASM_INT({ return storywallCamera.grab($0, $1, $2); }, rgb, width, height);
}

std::unique_ptr<VirtualCamera> openVirtual(const CameraSourceOptions& o) {
  if (o.picturesFolder.empty())
    return std::make_unique<VirtualCamera>(std::vector<Image>{}, o.width, o.height);
  return VirtualCamera::fromFolder(o.picturesFolder, o.width, o.height);
}

// The page's camera. While the family has not yet answered the browser's question the frames are grey; a
// refusal (or no camera at all) then hands the frames to the virtual camera, its stand-in.
class PageCamera : public CameraSource {
 public:
  explicit PageCamera(CameraSourceOptions options) : options_(std::move(options)) {}
  bool grab(Image& rgb) override {
    if (fallback_) return fallback_->grab(rgb);
    if (rgb.width != options_.width || rgb.height != options_.height || rgb.channels != 3)
      rgb = Image(options_.width, options_.height, 3);
    int state = grabPageCamera(rgb.pixels.data(), rgb.width, rgb.height);
    if (state == kRefused || state == kAbsent) {
      handOver(state);
      return fallback_->grab(rgb);
    }
    if (state != kLive) std::fill(rgb.pixels.begin(), rgb.pixels.end(), uint8_t(128));
    return true;
  }
  std::string describe() const override {
    return fallback_ ? "virtual camera (in place of the page's)" : "page camera";
  }
  int width() const override { return options_.width; }
  int height() const override { return options_.height; }
  bool live() const override { return !standIn_.load(); }
  VirtualCamera* standIn() const override { return standIn_.load(); }

  // The virtual camera takes over for good.
  void handOver(int state) {
    log::warn("camera: the page's camera is ", state == kRefused ? "refused" : "absent",
              "; the virtual camera stands in for it");
    fallback_ = openVirtual(options_);
    standIn_.store(fallback_.get());
  }

 private:
  CameraSourceOptions options_;
  std::unique_ptr<VirtualCamera> fallback_;
  std::atomic<VirtualCamera*> standIn_{nullptr};
};

}  // namespace

bool cameraSettingExists(const std::string& setting, std::string& why) {
  if (setting == "virtual" || setting == "page") return true;
  why = "--camera " + setting +
        ": the browser build has the page's camera (page) and the virtual camera (virtual)";
  return false;
}

std::unique_ptr<CameraSource> openCameraSource(const std::string& setting,
                                               const CameraSourceOptions& options) {
  if (setting == "virtual") return openVirtual(options);
  if (!setting.empty() && setting != "page") {
    log::error(
        "camera: the browser build has the page's camera (page) and the virtual camera (virtual) only, not ",
        setting);
    return nullptr;
  }
  int state = startPageCamera(options.width, options.height);
  auto camera = std::make_unique<PageCamera>(options);
  if (state == kRefused || state == kAbsent) camera->handOver(state);
  return camera;
}

}  // namespace sw::ar
