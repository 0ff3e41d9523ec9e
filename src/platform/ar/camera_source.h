// Camera sources for the tracker: a video device (V4L2), a video file, a folder of pictures read in name
// order, or the virtual camera. Chosen by the host's --camera setting.
#pragma once
#include <memory>
#include <string>

#include "platform/ar/camera_intrinsics.h"
#include "platform/ar/image.h"

namespace sw::ar {

class VirtualCamera;

class CameraSource {
 public:
  virtual ~CameraSource() = default;
  // The next frame (RGB); false when the source has ended or failed (logged once by the source).
  virtual bool grab(Image& rgb) = 0;
  // What the source is, for logs ("device /dev/video0", "folder frames/ (120 pictures)", "virtual camera").
  virtual std::string describe() const = 0;
  // Frame size the source delivers (0 until known).
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Frames come from the real world and are paced by it (a device), not on request.
  virtual bool live() const { return false; }
  // The virtual camera that took over from this source after it failed (the browser's camera refused once
  // the family answered), or none; safe to ask from any thread.
  virtual VirtualCamera* standIn() const { return nullptr; }
};

struct CameraSourceOptions {
  int width = 640;
  int height = 480;
  // Folder with the ten target pictures "0.jpg" ... "9.jpg" for the virtual camera (the streaming-asset
  // folder).
  std::string picturesFolder;
  // Never open a device when the setting is empty (headless runs must not depend on the machine).
  bool allowDevice = true;
};

// setting: "virtual"; a device path (/dev/videoN) or index ("0"); a folder of pictures; a video file; or
// empty for the first device that opens, else the virtual camera. None when the named source cannot be opened
// (logged).
std::unique_ptr<CameraSource> openCameraSource(const std::string& setting,
                                               const CameraSourceOptions& options);

// Whether a --camera setting names something that exists: "virtual", a device index whose /dev/videoN
// exists, or an existing device, folder or file. It does not open it (a device may still fail then). When
// not, `why` says so.
bool cameraSettingExists(const std::string& setting, std::string& why);

}  // namespace sw::ar
