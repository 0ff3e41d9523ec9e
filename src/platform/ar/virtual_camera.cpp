/*
 * Renders a flat wall of pictures as a pinhole camera would see it, with no 3D scene: the
 * constructor composes the wall once into a pyramid of half-size images, and grab() warps one
 * level of it by a homography made from the current pose. The pose, the noise switch and the frame
 * counter are shared between threads under mutex_; the wall, the placements and the noise field
 * stay as the constructor left them and are read without it. projectTarget() uses the same pose
 * math, so its corners match the rendered frame for the same pose.
 */
#include "platform/ar/virtual_camera.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <string>

#include "platform/ar/cv_image.h"
#include "platform/ar/wall_pattern.h"
#include "platform/engine/log.h"

namespace sw::ar {

namespace {

constexpr int kColumns = 5;
constexpr float kColumnPitch = 1.8f;
constexpr float kRowGap = 0.6f;
constexpr float kMargin = 0.8f;
// Bare wall to the right of the pictures, where lookAway() points.
constexpr float kBareWidth = 3.5f;
constexpr float kPixelsPerUnit = 384;
constexpr float kMinDistance = 0.3f;
constexpr float kMaxDistance = 40;
constexpr float kMaxAngle = 75;
// Extra rows and columns of the noise field, the room in which grab() shifts its window.
constexpr int kNoiseMargin = 97;

// Turns camera axes into wall axes; the conjugate goes the other way.
Quat orientationOf(const VirtualCameraPose& p) {
  return Quat::fromAxisAngle({0, 1, 0}, p.turnDeg) * Quat::fromAxisAngle({1, 0, 0}, -p.tiltDeg) *
         Quat::fromAxisAngle({0, 0, 1}, p.rollDeg);
}

// The camera sits on its own +z axis and looks down -z, so the focus stays in the line of sight at
// any angle. Without angles, focus (0, 0, 0) and distance 3 put it at (0, 0, 3).
Vec3 positionOf(const VirtualCameraPose& p) {
  return p.focus + orientationOf(p).rotate({0, 0, 1}) * p.distance;
}

// Wall point to image pixel, through the camera; none behind it.
std::optional<Vec2> projectPoint(const VirtualCameraPose& p, const CameraIntrinsics& k, Vec3 w) {
  // In camera axes a visible point has negative z, so -c.z is its depth; the bound below also
  // keeps the division away from zero. Image y grows downwards, hence -c.y.
  Quat q = orientationOf(p);
  Vec3 c = q.conjugate().rotate(w - positionOf(p));
  if (c.z > -1e-4f) return std::nullopt;
  return Vec2{float(k.fx * c.x / -c.z + k.cx), float(k.fy * -c.y / -c.z + k.cy)};
}

}  // namespace

VirtualCamera::VirtualCamera(std::vector<Image> pictures, int width, int height)
    : width_(width), height_(height), camera_(CameraIntrinsics::fromHorizontalFov(width, height, 60)) {
  // A fixed seed gives the same noise field on every run.
  cv::RNG rng(0x5E450);
  noiseField_.assign(size_t(height + kNoiseMargin) * size_t(width + kNoiseMargin) * 3, 0);
  cv::Mat field(height + kNoiseMargin, width + kNoiseMargin, CV_16SC3, noiseField_.data());
  rng.fill(field, cv::RNG::NORMAL, 0, 2.5);
  // Short lists are padded with empty pictures, so targets 0 to 9 have a place on the wall.
  if (pictures.size() < 10) pictures.resize(10);
  buildWall(pictures);
  // Needs the placements that buildWall() has just made; without them it would refuse the target
  // and leave the pose as it was.
  lookAtTarget(0, 3);
}

std::unique_ptr<VirtualCamera> VirtualCamera::fromFolder(const std::string& folder, int width, int height) {
  std::vector<Image> pictures;
  for (int i = 0; i < 10; ++i) {
    std::string path = folder + "/" + std::to_string(i) + ".jpg";
    auto img = readImageFile(path);
    std::string why = "unreadable";
    if (!img || !isUsableTargetPicture(*img, &why)) {
      log::warn("virtual camera: no usable target picture ", path, " (", why,
                "); its place on the wall stays blank");
      // The empty entry keeps the later pictures at their own target numbers.
      pictures.emplace_back();
    } else {
      pictures.push_back(std::move(*img));
    }
  }
  return std::make_unique<VirtualCamera>(std::move(pictures), width, height);
}

// Rows share the height of the tallest picture. Ten pictures of aspect 1.25 give 2 rows, a wall of
// 14.1 x 5.3 units and a picture of 5414 x 2035 pixels.
void VirtualCamera::buildWall(std::vector<Image>& pictures) {
  float maxH = 1;
  for (auto& p : pictures)
    if (!p.empty()) maxH = std::max(maxH, float(p.height) / float(p.width));
  int rows = int((pictures.size() + kColumns - 1) / kColumns);
  float wallW = 2 * kMargin + kColumns * kColumnPitch + kBareWidth;
  float wallH = 2 * kMargin + rows * (maxH + kRowGap);
  pixelsPerUnit_ = kPixelsPerUnit;
  // The wall's centre of the picture area sits at the origin.
  float picturesW = 2 * kMargin + kColumns * kColumnPitch;
  wallOrigin_ = {-picturesW / 2, wallH / 2, 0};
  int pw = int(wallW * pixelsPerUnit_), ph = int(wallH * pixelsPerUnit_);
  // The wall is built in its final picture: the pictures and the light go into it in place, no copies of
  // the whole (30 MB) are made.
  wall_.clear();
  // Room for the levels up front, so that adding one does not move those before it.
  wall_.reserve(16);
  wall_.push_back(makeWallPattern(pw, ph));
  cv::Mat wall = asMat(wall_.front());
  placements_.clear();
  for (size_t i = 0; i < pictures.size(); ++i) {
    int col = int(i) % kColumns, row = int(i) / kColumns;
    float aspect = pictures[i].empty() ? 1.25f : float(pictures[i].height) / float(pictures[i].width);
    Placement pl;
    pl.width = 1;
    pl.height = aspect;
    // With the sizes above, wallOrigin_ is (-5.3, 2.65) and target 0 has its centre at (-3.6,
    // 0.925); target 5, below it, is at (-3.6, -0.925).
    pl.centre = {wallOrigin_.x + kMargin + (float(col) + 0.5f) * kColumnPitch,
                 wallOrigin_.y - kMargin - (float(row) + 0.5f) * (maxH + kRowGap), 0};
    placements_.push_back(pl);
    int x = int((pl.centre.x - 0.5f - wallOrigin_.x) * pixelsPerUnit_);
    // Wall y goes up and picture y down, so the top edge is measured down from the origin.
    int y = int((wallOrigin_.y - (pl.centre.y + aspect / 2)) * pixelsPerUnit_);
    cv::Rect r(x, y, int(pixelsPerUnit_), int(aspect * pixelsPerUnit_));
    r &= cv::Rect(0, 0, pw, ph);
    if (pictures[i].empty()) {
      wall(r).setTo(cv::Scalar(200, 200, 200));
    } else {
      cv::Mat scaled;
      cv::resize(asMat(pictures[i]), scaled, r.size(), 0, 0, cv::INTER_AREA);
      // The wall has three channels, and copyTo() needs the same type to write into it.
      if (scaled.channels() != 3)
        cv::cvtColor(scaled, scaled, scaled.channels() == 1 ? cv::COLOR_GRAY2RGB : cv::COLOR_RGBA2RGB);
      scaled.copyTo(wall(r));
    }
    pictures[i] = Image{};
  }
  // Room light: a lamp high on the left, falling off across the wall, slightly warm.
  // The light is smooth: compute it coarsely and let the resize interpolate.
  cv::Mat coarse(ph / 16 + 1, pw / 16 + 1, CV_32FC3);
  for (int y = 0; y < coarse.rows; ++y) {
    auto* row = coarse.ptr<cv::Vec3f>(y);
    for (int x = 0; x < coarse.cols; ++x) {
      float dx = float(x) / float(coarse.cols) - 0.15f, dy = float(y) / float(coarse.rows) + 0.2f;
      // Close to 0.99 in the top left corner and 0.57 in the bottom right one.
      float l = 1.08f - 0.35f * std::sqrt(dx * dx + dy * dy);
      row[x] = cv::Vec3f(l * 1.02f, l, l * 0.95f);
    }
  }
  // Light in 128ths as bytes: the big wall picture stays in bytes all the way.
  cv::Mat coarse8, light;
  // 1.0 becomes 128; the brightest value, about 1.01 * 1.02, becomes 132 and fits a byte.
  coarse.convertTo(coarse8, CV_8UC3, 128.0);
  cv::resize(coarse8, light, cv::Size(pw, ph), 0, 0, cv::INTER_LINEAR);
  cv::multiply(wall, light, wall, 1.0 / 128.0);
  light.release();
  // The first pyrDown() gives wall memory of its own, because the size changes, so the full-size
  // level stays as it is. Halving ends once the shorter side is 64 pixels or less.
  while (std::min(wall.cols, wall.rows) > 64) {
    cv::pyrDown(wall, wall);
    wall_.push_back(fromMat(wall));
  }
}

bool VirtualCamera::lookAtTarget(int target, float distance, float tiltDeg, float rollDeg, float turnDeg) {
  if (target < 0 || target >= int(placements_.size())) return false;
  VirtualCameraPose p;
  p.focus = placements_[size_t(target)].centre;
  p.distance = distance;
  p.tiltDeg = tiltDeg;
  p.rollDeg = rollDeg;
  p.turnDeg = turnDeg;
  setPose(p);
  return true;
}

void VirtualCamera::lookAway() {
  VirtualCameraPose p;
  // This comes to x = 6.25. At distance 2 the 60 degree view reaches about 1.15 to each side, so
  // its left edge near 5.1 stays clear of the last column, which ends at 4.1.
  p.focus = {wallOrigin_.x + 2 * kMargin + kColumns * kColumnPitch + kBareWidth / 2 - kMargin, 0, 0};
  p.distance = 2.0f;
  setPose(p);
}

void VirtualCamera::pan(float dx, float dy) {
  std::lock_guard lock(mutex_);
  pose_.focus.x += dx;
  pose_.focus.y += dy;
}

void VirtualCamera::zoom(float factor) {
  std::lock_guard lock(mutex_);
  // A zero or negative factor is ignored.
  if (factor > 0) pose_.distance = std::clamp(pose_.distance * factor, kMinDistance, kMaxDistance);
}

void VirtualCamera::setPose(const VirtualCameraPose& pose) {
  std::lock_guard lock(mutex_);
  pose_ = pose;
  pose_.distance = std::clamp(pose.distance, kMinDistance, kMaxDistance);
  // With tilt and turn both at 75 degrees the camera still stands 0.067 of its distance in front
  // of the wall; roll needs no limit.
  pose_.tiltDeg = std::clamp(pose.tiltDeg, -kMaxAngle, kMaxAngle);
  pose_.turnDeg = std::clamp(pose.turnDeg, -kMaxAngle, kMaxAngle);
}

VirtualCameraPose VirtualCamera::pose() const {
  std::lock_guard lock(mutex_);
  return pose_;
}

void VirtualCamera::drag(float dxPixels, float dyPixels) {
  // The wall follows the pointer: one pixel is distance / focal length wall units at the focus.
  float unitsPerPixel = pose().distance / float(camera_.fx);
  // The focus moves against the pointer in x; in y the flipped image axis cancels that sign. At
  // 640 pixels wide fx is about 554, so from distance 3 a drag of 100 pixels moves 0.54 units.
  pan(-dxPixels * unitsPerPixel, dyPixels * unitsPerPixel);
}

// Two steps give a factor of 0.81, and a step back undoes a step forward unless the distance limit
// cuts in.
void VirtualCamera::wheel(float steps) { zoom(std::pow(0.9f, steps)); }

void VirtualCamera::press(VirtualCameraKey key) {
  // Works on a copy, as mutex_ is not recursive and pose() and setPose() each take it; setPose()
  // applies the limits.
  VirtualCameraPose p = pose();
  switch (key) {
    case VirtualCameraKey::TiltUp:
      p.tiltDeg += 5;
      break;
    case VirtualCameraKey::TiltDown:
      p.tiltDeg -= 5;
      break;
    case VirtualCameraKey::TurnLeft:
      p.turnDeg -= 5;
      break;
    case VirtualCameraKey::TurnRight:
      p.turnDeg += 5;
      break;
    case VirtualCameraKey::RollLeft:
      p.rollDeg += 5;
      break;
    case VirtualCameraKey::RollRight:
      p.rollDeg -= 5;
      break;
    case VirtualCameraKey::Nearer:
      p.distance *= 0.9f;
      break;
    case VirtualCameraKey::Farther:
      p.distance /= 0.9f;
      break;
    case VirtualCameraKey::Home:
      lookAtTarget(0, 3);
      // Falling through to setPose(p) would put the old pose back.
      return;
  }
  setPose(p);
}

void VirtualCamera::setSensorNoise(bool on) {
  std::lock_guard lock(mutex_);
  noise_ = on;
}

Vec3 VirtualCamera::targetCentre(int target) const {
  if (target < 0 || target >= int(placements_.size())) return {};
  return placements_[size_t(target)].centre;
}

// Corners run from top left clockwise as seen on the wall. They may lie outside the frame; one
// corner behind the camera gives none.
std::optional<Corners> VirtualCamera::projectTarget(int target) const {
  if (target < 0 || target >= int(placements_.size())) return std::nullopt;
  auto p = pose();
  const auto& pl = placements_[size_t(target)];
  Vec3 c = pl.centre;
  float hw = pl.width / 2, hh = pl.height / 2;
  Vec3 pts[4] = {
      {c.x - hw, c.y + hh, 0}, {c.x + hw, c.y + hh, 0}, {c.x + hw, c.y - hh, 0}, {c.x - hw, c.y - hh, 0}};
  Corners out;
  for (int i = 0; i < 4; ++i) {
    auto q = projectPoint(p, camera_, pts[i]);
    if (!q) return std::nullopt;
    out[size_t(i)] = *q;
  }
  return out;
}

bool VirtualCamera::grab(Image& rgb) {
  VirtualCameraPose p;
  bool noise;
  uint64_t index;
  {
    // Copies the shared state and lets go, so that moving the camera never waits for a frame to
    // render.
    std::lock_guard lock(mutex_);
    p = pose_;
    noise = noise_;
    index = frameIndex_++;
  }
  // Homography from wall-picture pixels to image pixels: K * flip * R^T * [a1 a2 (origin - C)].
  Quat q = orientationOf(p);
  Vec3 cpos = positionOf(p);
  Quat inv = q.conjugate();
  Vec3 ax = inv.rotate({1.0f / pixelsPerUnit_, 0, 0});
  Vec3 ay = inv.rotate({0, -1.0f / pixelsPerUnit_, 0});
  Vec3 o = inv.rotate(wallOrigin_ - cpos);
  // The columns are one wall pixel to the right, one down, and the wall's top left corner, in
  // camera axes. Negating the y and z rows gives image y downwards and positive depth.
  cv::Matx33d m(ax.x, ay.x, o.x, -ax.y, -ay.y, -o.y, -ax.z, -ay.z, -o.z);
  cv::Matx33d k(camera_.fx, 0, camera_.cx, 0, camera_.fy, camera_.cy, 0, 0, 1);
  cv::Matx33d h = k * m;
  // Pick the wall level whose pixels are about the size of an image pixel at the focus.
  double footprint = pixelsPerUnit_ * p.distance / camera_.fx;
  int level = std::clamp(int(std::floor(std::log2(std::max(1.0, footprint)))), 0, int(wall_.size()) - 1);
  double s = std::pow(2.0, level);
  // Scales the level's pixels back to full-size ones, for which h was made.
  cv::Matx33d hl = h * cv::Matx33d(s, 0, 0, 0, s, 0, 0, 0, 1);
  cv::Mat out;
  cv::warpPerspective(asMat(wall_[size_t(level)]), out, cv::Mat(hl), cv::Size(width_, height_),
                      cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(70, 64, 58));
  if (noise) {
    // A window of a larger noise field, moved every frame: as random as fresh noise to the tracker, much
    // cheaper.
    cv::RNG rng(0xCA3E7A + index * 2654435761ull);
    // The upper bound is exclusive, so offsets reach 96 and the window stays inside the field. The
    // seed depends on the frame number alone, which makes each frame repeatable.
    int dx = rng.uniform(0, kNoiseMargin), dy = rng.uniform(0, kNoiseMargin);
    cv::Mat w;
    // Sixteen bits hold sums below 0 or above 255 until the last conversion clamps them.
    out.convertTo(w, CV_16SC3, 1.0 + rng.uniform(-0.02, 0.02));
    cv::Mat field(height_ + kNoiseMargin, width_ + kNoiseMargin, CV_16SC3, noiseField_.data());
    w += field(cv::Rect(dx, dy, width_, height_));
    w.convertTo(out, CV_8UC3);
  }
  rgb = fromMat(out);
  return true;
}

}  // namespace sw::ar
