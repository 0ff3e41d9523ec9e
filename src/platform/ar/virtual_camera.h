// The virtual camera: the printed wallpaper (the ten target pictures laid out on a wall, in room light) seen
// through a virtual phone camera that the window's mouse and keys, or scripts, move about.
//
// Wall coordinates follow the pose convention of target_tracker.h: x right, y up, z out of the wall, in units
// of a target's width (every target is 1 unit wide on the wall). Thread-safe: the host moves it while a
// worker renders.
#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ar/camera_intrinsics.h"
#include "platform/ar/camera_source.h"
#include "platform/ar/target_tracker.h"
#include "platform/engine/math.h"

namespace sw::ar {

// Where the virtual camera is and where it looks.
struct VirtualCameraPose {
  // The point on the wall the camera looks at, in wall units.
  Vec3 focus;
  // From the focus to the camera, in target widths.
  float distance = 3;
  // Tilt: up/down angle off the wall's normal; turn: left/right angle off it; roll: about the view axis
  // (degrees).
  float tiltDeg = 0;
  float turnDeg = 0;
  float rollDeg = 0;
};

enum class VirtualCameraKey {
  TiltUp,
  TiltDown,
  TurnLeft,
  TurnRight,
  RollLeft,
  RollRight,
  Nearer,
  Farther,
  Home
};

class VirtualCamera : public CameraSource {
 public:
  // Pictures in target order (an empty picture leaves a blank placard); the frame size of the output.
  VirtualCamera(std::vector<Image> pictures, int width = 640, int height = 480);
  // The ten pictures "0.jpg" ... "9.jpg" of a folder; a missing one is logged and left blank.
  static std::unique_ptr<VirtualCamera> fromFolder(const std::string& folder, int width = 640,
                                                   int height = 480);

  bool grab(Image& rgb) override;
  std::string describe() const override { return "virtual camera"; }
  int width() const override { return width_; }
  int height() const override { return height_; }

  // Script moves. Looks at target T (0..9) squarely from distance D (target widths) with a tilt and a roll
  // (degrees); false for an unknown target.
  bool lookAtTarget(int target, float distance, float tiltDeg = 0, float rollDeg = 0, float turnDeg = 0);
  // Looks at nothing: the camera points at the bare wall beside the pictures.
  void lookAway();
  // Moves the focus along the wall, in wall units (x right, y up).
  void pan(float dx, float dy);
  // Multiplies the distance (a factor below 1 comes nearer).
  void zoom(float factor);
  void setPose(const VirtualCameraPose& pose);
  VirtualCameraPose pose() const;

  // Window controls: a drag of the pointer in pixels pans (the wall follows the pointer), a wheel step comes
  // nearer (positive) or goes farther, keys tilt, turn, roll, move or go home.
  void drag(float dxPixels, float dyPixels);
  void wheel(float steps);
  void press(VirtualCameraKey key);

  // Noise and light changes of a phone camera from frame to frame (on by default; frames stay reproducible).
  void setSensorNoise(bool on);
  const CameraIntrinsics& intrinsics() const { return camera_; }
  // Where target T's corners appear in the current view, when it is in front of the camera.
  std::optional<Corners> projectTarget(int target) const;
  // The centre of target T on the wall.
  Vec3 targetCentre(int target) const;
  int targetCount() const { return int(placements_.size()); }

 private:
  struct Placement {
    Vec3 centre;
    float width = 1, height = 1;
  };
  // Lets go of each picture once it is on the wall, so that they are gone before the light is applied.
  void buildWall(std::vector<Image>& pictures);

  int width_, height_;
  CameraIntrinsics camera_;
  std::vector<Placement> placements_;
  // Wall picture and its half-size levels; wall units to picture pixels.
  std::vector<Image> wall_;
  float pixelsPerUnit_ = 256;
  Vec3 wallOrigin_;  // wall coordinates of the picture's top-left corner
  mutable std::mutex mutex_;
  VirtualCameraPose pose_;
  bool noise_ = true;
  // Sensor noise (16-bit signed RGB), a little larger than a frame.
  std::vector<int16_t> noiseField_;
  uint64_t frameIndex_ = 0;
};

}  // namespace sw::ar
