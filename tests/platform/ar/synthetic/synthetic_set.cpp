/*
 * Renders camera frames with known target positions and measures how well a TargetTracker and a
 * plain ORB matcher recover them. placeTarget computes corners and pose from the same intrinsics
 * the renderer uses, so the truth and the pixels agree. renderSyntheticFrame builds one frame:
 * background, target, then disturbances, with random numbers seeded from the scenery alone.
 * BenchRun scores static frames, then target-free frames, then camera paths, drawing positions
 * from one shared generator and frame seeds from one counter. Changing the order or number of
 * draws therefore changes the later frames. The scores gather in Tally objects, and
 * formatBenchReport prints the resulting report as text.
 */
#include "platform/ar/synthetic/synthetic_set.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <utility>

#include "platform/ar/cv_image.h"
#include "platform/ar/synthetic/target_pictures.h"
#include "platform/ar/wall_pattern.h"

namespace sw::ar {

namespace {

// Horizontal field of view in degrees, shared by renderSyntheticFrame and BenchRun. If the two
// differed, the computed truth would no longer match the rendered pixels.
constexpr double kFov = 60.0;

// Corners run top-left, top-right, bottom-right, bottom-left of the unrotated picture. drawTarget
// and meanCornerError pair points by index, so they depend on this order.
struct GroundTruth {
  std::vector<cv::Point2f> corners;
  cv::Mat r, t;  // OpenCV camera convention, target 1 unit wide
};

// Rodrigues takes the angle from the vector's length, so the axis must have length 1 for deg to be
// the true angle.
cv::Mat rotationAbout(const cv::Vec3d& axis, double deg) {
  cv::Mat r;
  cv::Rodrigues(cv::Mat(axis * (deg * CV_PI / 180.0)), r);
  return r;
}

// Where a target is put, in the numbers the ground truth is computed in.
struct Placement {
  // widthPx is the width the target would have when facing the camera, not its width after
  // tilting; u and v are the pixel where its centre lands.
  double widthPx = 0, tiltDeg = 0, axisDeg = 0, rollDeg = 0, u = 0, v = 0;
};

Placement placementOf(const TargetView& view) {
  return {view.widthPx, view.tiltDeg, view.tiltAxisDeg, view.rollDeg, view.u, view.v};
}

double aspectOf(const Image& picture) { return double(picture.height) / picture.width; }

// Projects the four corners of a target 1 unit wide and aspect units high through a pinhole
// camera. Image axes apply, with y pointing down, so the first corner has negative x and y.
GroundTruth placeTarget(double aspect, const Placement& at, const CameraIntrinsics& k) {
  GroundTruth g;
  double a = at.axisDeg * CV_PI / 180.0;
  // The right-hand rotation acts first: the target is tilted about an axis in its own plane, then
  // the result is rolled about the viewing axis.
  cv::Mat r = rotationAbout({0, 0, 1}, at.rollDeg) * rotationAbout({std::cos(a), std::sin(a), 0}, at.tiltDeg);
  // A unit length at depth z spans fx / z pixels, so this depth gives the asked width: with fx 500
  // and widthPx 100, z is 5. The translation then undoes the projection of (u, v) at that depth.
  double z = k.fx / at.widthPx;
  cv::Mat t = (cv::Mat_<double>(3, 1) << (at.u - k.cx) / k.fx * z, (at.v - k.cy) / k.fy * z, z);
  std::vector<cv::Point3d> obj = {
      {-0.5, -aspect / 2, 0}, {0.5, -aspect / 2, 0}, {0.5, aspect / 2, 0}, {-0.5, aspect / 2, 0}};
  for (auto& p : obj) {
    cv::Mat q = r * cv::Mat(cv::Vec3d(p.x, p.y, p.z)) + t;
    double x = q.at<double>(0), y = q.at<double>(1), w = q.at<double>(2);
    // The division by depth w makes the nearer edge of a tilted target come out longer than the
    // farther one.
    g.corners.push_back(cv::Point2f(float(k.fx * x / w + k.cx), float(k.fy * y / w + k.cy)));
  }
  g.r = r;
  g.t = t;
  return g;
}

// The right and bottom limits are exclusive: in a frame 640 wide, x = 640 is already outside.
bool insideFrame(const std::vector<cv::Point2f>& corners, int width, int height) {
  return std::all_of(corners.begin(), corners.end(),
                     [&](cv::Point2f p) { return p.x >= 0 && p.y >= 0 && p.x < width && p.y < height; });
}

// Kind 0 is a random cut of the wall pattern, kind 2 a room with one to three distractor pictures,
// and other values a plain room. The result owns its pixels, so the caller may draw into it.
cv::Mat background(int kind, uint64_t seed, int width, int height) {
  cv::RNG rng(seed);
  if (kind == 0) {
    // Built on the first call and kept for the later ones. The clone is needed because the Image
    // it is made from is a temporary that ends with this statement. A frame may be at most 1600 by
    // 1200, or the cut would not fit.
    static const cv::Mat wall = asMat(makeWallPattern(1600, 1200)).clone();
    int x = rng.uniform(0, wall.cols - width), y = rng.uniform(0, wall.rows - height);
    return wall(cv::Rect(x, y, width, height)).clone();
  }
  // The room is picked by seed modulo 50, so seeds 3 and 53 ask for the same room number.
  cv::Mat room = asMat(makeRoomPicture(int(seed % 50), width, height)).clone();
  if (kind == 2) {
    // The upper bound of an integer uniform is exclusive, so n is 1, 2 or 3.
    int n = rng.uniform(1, 4);
    for (int i = 0; i < n; ++i) {
      int w = rng.uniform(80, 260), h = int(w * rng.uniform(0.7, 1.4));
      // The factor 4 leaves room for i from 0 to 2, so pictures in one frame have different
      // numbers: seed 5 uses 20, 21 and 22.
      Image pic = makeDistractorPicture(int(seed % 40) * 4 + i, w, h);
      // The max keeps the range non-empty when the picture is larger than the room; the offset is
      // then 0 and the rectangle below cuts off what does not fit.
      int x = rng.uniform(0, std::max(1, width - w)), y = rng.uniform(0, std::max(1, height - h));
      cv::Rect rect(x, y, std::min(w, width - x), std::min(h, height - y));
      asMat(pic)(cv::Rect(0, 0, rect.width, rect.height)).copyTo(room(rect));
    }
  }
  return room;
}

// Warps the picture onto the corners and blends it into dst through a mask warped the same way.
// dst must be 8-bit RGB, and the corners must follow the order of placeTarget.
void drawTarget(cv::Mat& dst, const cv::Mat& picture, const std::vector<cv::Point2f>& corners) {
  // Tilt makes the top and bottom edges differ in length; the longer one is used so the nearer
  // side keeps enough detail.
  double seenWidth = std::max(cv::norm(corners[1] - corners[0]), cv::norm(corners[2] - corners[3]));
  cv::Mat src = picture;
  // Downscale first as a lens would integrate, then warp.
  double s = std::min(1.0, 1.5 * seenWidth / picture.cols);
  // Linear sampling in the warp reads only neighbouring pixels and would alias on a strong
  // reduction, so the averaging resize comes first. A picture 800 px wide seen at 160 px gets s =
  // 0.3 and shrinks to 240 px, leaving 1.5 source pixels per seen pixel.
  if (s < 0.99) cv::resize(picture, src, cv::Size(), s, s, cv::INTER_AREA);
  std::vector<cv::Point2f> sc = {
      {0, 0}, {float(src.cols), 0}, {float(src.cols), float(src.rows)}, {0, float(src.rows)}};
  // Computed from the size of src after the resize; using the original picture's size here would
  // draw the target too small.
  cv::Mat h = cv::getPerspectiveTransform(sc, corners);
  cv::Mat warped, mask;
  cv::warpPerspective(src, warped, h, dst.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
  // A white picture through the same homography gives the coverage: 255 inside the target, 0
  // outside, and values between along the border through linear interpolation.
  cv::Mat ones(src.size(), CV_8U, cv::Scalar(255));
  cv::warpPerspective(ones, mask, h, dst.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
  cv::Mat m3, f;
  cv::Mat maskF;
  mask.convertTo(maskF, CV_32F, 1.0 / 255);
  cv::cvtColor(maskF, m3, cv::COLOR_GRAY2RGB);
  cv::Mat a, b;
  warped.convertTo(a, CV_32FC3);
  dst.convertTo(b, CV_32FC3);
  // Coverage m mixes target and background as a * m + b * (1 - m). It is done in floating point,
  // and the conversion back to 8 bits rounds and saturates.
  f = a.mul(m3) + b.mul(cv::Scalar::all(1.0) - m3);
  f.convertTo(dst, CV_8UC3);
}

// Partial occlusion: a hand or an object over one side of the picture.
void occludeOneSide(cv::Mat& img, cv::RNG& rng, const std::vector<cv::Point2f>& corners) {
  // The strip is measured on the upright bounding box, so on a rolled target it may cover mostly
  // background near a corner.
  cv::Rect box = cv::boundingRect(corners);
  double share = rng.uniform(0.1, 0.2);
  // A coin toss picks a full-height strip of part width or a full-width strip of part height. For
  // a box of 200 by 150 and a share of 0.1 that is 20 by 150 or 200 by 15.
  int w = int(box.width * (rng.uniform(0, 2) ? share : 1.0)),
      h = int(box.height * (w == box.width ? share : 1.0));
  // The four values name corners to anchor the strip at. A full-height strip lands left for 0 and
  // 2 and right for 1 and 3; a full-width one lands on top for 0 and 1 and at the bottom for 2 and
  // 3.
  int side = rng.uniform(0, 4);
  cv::Point p = side == 0   ? box.tl()
                : side == 1 ? cv::Point(box.br().x - w, box.y)
                : side == 2 ? cv::Point(box.x, box.br().y - h)
                            : cv::Point(box.br().x - w, box.br().y - h);
  // The max keeps the strip at least one pixel thick when the share of a small box rounds down to
  // 0.
  cv::rectangle(img, cv::Rect(p, cv::Size(std::max(w, 1), std::max(h, 1))),
                cv::Scalar(rng.uniform(150, 230), rng.uniform(110, 180), rng.uniform(90, 150)), cv::FILLED);
}

// Room light: gain, bias and a gradient; the frame in floating point.
cv::Mat roomLight(const cv::Mat& img, cv::RNG& rng) {
  // The frame stays in floating point until disturbFrame has added blur and noise, so values
  // beyond 0 to 255 are not clipped between the steps.
  cv::Mat f;
  img.convertTo(f, CV_32FC3);
  double gain = rng.uniform(0.6, 1.3), bias = rng.uniform(-20.0, 20.0);
  double gx = rng.uniform(-0.25, 0.25), gy = rng.uniform(-0.25, 0.25);
  // The factor for a pixel is gain * (1 + gx * (x / cols - 0.5) + gy * (y / rows - 0.5)). xs holds
  // the horizontal part and ys the rest, with the 1 in ys only so that it counts once. With gain
  // 1, gx 0.25 and gy 0, the left edge gets 0.875 and the right edge nearly 1.125.
  cv::Mat xs(1, img.cols, CV_32F), ys(img.rows, 1, CV_32F);
  for (int x = 0; x < img.cols; ++x) xs.at<float>(0, x) = float(gain * gx * (x / double(img.cols) - 0.5));
  for (int y = 0; y < img.rows; ++y)
    ys.at<float>(y, 0) = float(gain * (1.0 + gy * (y / double(img.rows) - 0.5)));
  cv::Mat ramp = cv::repeat(xs, img.rows, 1) + cv::repeat(ys, 1, img.cols);
  cv::Mat r3;
  cv::cvtColor(ramp, r3, cv::COLOR_GRAY2RGB);
  return f.mul(r3) + cv::Scalar::all(bias);
}

// Motion blur (a quarter of the frames), focus blur (another quarter) or none.
void cameraBlur(cv::Mat& f, cv::RNG& rng) {
  double pick = rng.uniform(0.0, 1.0);
  if (pick < 0.25) {
    int len = rng.uniform(3, 8);
    // The kernel is a line through the centre of a square of 3 to 7 pixels, at a random angle;
    // filtering with it smears along that direction.
    cv::Mat k = cv::Mat::zeros(len, len, CV_32F);
    double ang = rng.uniform(0.0, CV_PI);
    cv::line(k, cv::Point2d(len / 2.0 - std::cos(ang) * len / 2.0, len / 2.0 - std::sin(ang) * len / 2.0),
             cv::Point2d(len / 2.0 + std::cos(ang) * len / 2.0, len / 2.0 + std::sin(ang) * len / 2.0),
             cv::Scalar(1));
    // Dividing by the sum keeps the brightness unchanged by the blur; the max rules out a division
    // by zero.
    k /= std::max(1.0, cv::sum(k)[0]);
    cv::filter2D(f, f, -1, k);
  } else if (pick < 0.5) {
    cv::GaussianBlur(f, f, cv::Size(0, 0), rng.uniform(0.5, 1.2));
  }
}

// JPEG at a random quality, as a phone's camera stream arrives.
void compress(cv::Mat& img, cv::RNG& rng) {
  std::vector<uint8_t> jpg;
  cv::Mat bgr;
  // OpenCV's encoder and decoder work in BGR while the frames here are RGB, hence the swap on both
  // sides. The quality drawn is 50 to 90.
  cv::cvtColor(img, bgr, cv::COLOR_RGB2BGR);
  cv::imencode(".jpg", bgr, jpg, {cv::IMWRITE_JPEG_QUALITY, rng.uniform(50, 91)});
  cv::cvtColor(cv::imdecode(jpg, cv::IMREAD_COLOR), img, cv::COLOR_BGR2RGB);
}

// The set's disturbances, in this order (the random numbers are drawn in it): occlusion, light, blur, noise,
// compression.
void disturbFrame(cv::Mat& img, cv::RNG& rng, const std::vector<cv::Point2f>* corners) {
  // Without corners the && stops before the draw, so a target-free frame uses one random number
  // fewer here and its later disturbances differ from those of a frame with a target and the same
  // seed.
  if (corners && rng.uniform(0.0, 1.0) < 0.25) occludeOneSide(img, rng, *corners);
  cv::Mat f = roomLight(img, rng);
  cameraBlur(f, rng);
  cv::Mat noise(img.size(), CV_32FC3);
  // The noise strength itself is drawn per frame, with a standard deviation of 2 to 8 grey levels
  // for each channel.
  rng.fill(noise, cv::RNG::NORMAL, 0.0, rng.uniform(2.0, 8.0));
  f += noise;
  f.convertTo(img, CV_8UC3);
  compress(img, rng);
}

// Light noise only, as a still camera sees from frame to frame.
void sensorNoise(cv::Mat& img, cv::RNG& rng) {
  cv::Mat f;
  img.convertTo(f, CV_32FC3);
  cv::Mat noise(img.size(), CV_32FC3);
  rng.fill(noise, cv::RNG::NORMAL, 0.0, 3.0);
  f += noise;
  f.convertTo(img, CV_8UC3);
}

// Takes a copy because it sorts. For an even count it returns the upper of the two middle values,
// so 1, 2, 3, 4 gives 3. Empty input gives 0, which callers must tell apart from a measured 0
// themselves.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
// p is a fraction from 0 to 1. For 100 values and p = 0.95 the result is the one at index 95; the
// min keeps p = 1 on the last element.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Corners are compared index by index, so a target found in the right place but turned by half a
// turn gets a large error, not zero.
double meanCornerError(const Corners& c, const std::vector<cv::Point2f>& gt) {
  double e = 0;
  for (int i = 0; i < 4; ++i) e += cv::norm(cv::Point2f(c[size_t(i)].x, c[size_t(i)].y) - gt[size_t(i)]);
  return e / 4;
}

// The textbook pipeline: ORB on every frame, brute-force matching against every target in turn, RANSAC, no
// tracking.
class Baseline {
 public:
  // Models are stored in the order of the pictures, so the index detect returns is the target's
  // index.
  explicit Baseline(const std::vector<Image>& pictures) {
    orb_ = cv::ORB::create(1000);
    for (auto& p : pictures) {
      cv::Mat g = grayOf(asMat(p));
      // Brings the longer side to 480 px, enlarging smaller pictures too: 1600 by 1200 becomes 480
      // by 360. Keypoints and size are kept in this scale, which cancels out because the
      // homography is fitted from it to the frame.
      double s = 480.0 / std::max(g.cols, g.rows);
      cv::resize(g, g, cv::Size(), s, s, cv::INTER_AREA);
      Model m;
      auto o = cv::ORB::create(500);
      o->detectAndCompute(g, cv::noArray(), m.kps, m.desc);
      m.size = g.size();
      models_.push_back(std::move(m));
    }
  }
  // Best target and its corners, or -1.
  int detect(const cv::Mat& rgb, Corners& corners) {
    // Corners are written only when a target qualifies; on -1 they keep what the caller put in.
    cv::Mat g = grayOf(rgb);
    std::vector<cv::KeyPoint> kps;
    cv::Mat desc;
    orb_->detectAndCompute(g, cv::noArray(), kps, desc);
    if (desc.rows < 10) return -1;
    cv::BFMatcher bf(cv::NORM_HAMMING);
    int best = -1, bestInliers = 0;
    for (size_t t = 0; t < models_.size(); ++t) {
      std::vector<std::vector<cv::DMatch>> knn;
      // Asks for the two nearest model descriptors per frame descriptor. The test below keeps a
      // match only when the best is clearly nearer than the second: distances 30 and 50 pass, 40
      // and 50 do not.
      bf.knnMatch(desc, models_[t].desc, knn, 2);
      std::vector<cv::Point2f> src, dst;
      for (auto& l : knn)
        if (l.size() == 2 && l[0].distance < 0.75f * l[1].distance) {
          src.push_back(models_[t].kps[size_t(l[0].trainIdx)].pt);
          dst.push_back(kps[size_t(l[0].queryIdx)].pt);
        }
      // A target needs 15 matches that passed the ratio test to be fitted at all, and 15 that
      // agree with one homography within 3 px to count.
      if (src.size() < 15) continue;
      cv::Mat inl;
      cv::Mat h = cv::findHomography(src, dst, cv::RANSAC, 3.0, inl);
      if (h.empty()) continue;
      int n = cv::countNonZero(inl);
      // The strict comparison keeps the earlier target when two have the same number of inliers.
      if (n >= 15 && n > bestInliers) {
        bestInliers = n;
        best = int(t);
        float w = float(models_[t].size.width), hh = float(models_[t].size.height);
        std::vector<cv::Point2f> c = {{0, 0}, {w, 0}, {w, hh}, {0, hh}}, out;
        cv::perspectiveTransform(c, out, h);
        for (int i = 0; i < 4; ++i) corners[size_t(i)] = {out[size_t(i)].x, out[size_t(i)].y};
      }
    }
    return best;
  }

 private:
  struct Model {
    std::vector<cv::KeyPoint> kps;
    cv::Mat desc;
    cv::Size size;
  };
  cv::Ptr<cv::ORB> orb_;
  std::vector<Model> models_;
};

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Needs at least four points and reads the first four, keeping their order.
Corners cornersOf(const std::vector<cv::Point2f>& points) {
  Corners c{};
  for (size_t i = 0; i < 4; ++i) c[i] = {points[i].x, points[i].y};
  return c;
}

// The limit itself is not counted, and an empty list gives 0 instead of a division by zero.
double shareUnder(const std::vector<double>& values, double limit) {
  if (values.empty()) return 0;
  return double(std::count_if(values.begin(), values.end(), [&](double e) { return e < limit; })) /
         values.size();
}

// The goal bins of the figures, in the order of recallGoal95, recallGoal80 and recallRegion80: 160 px or
// wider up to 45 degrees; 80 to 160 px up to 45 degrees, or 45 to 60 degrees at 160 px or wider; and the
// whole region 80 to 160 px or 45 to 60 degrees, the small and steep corner included.
constexpr size_t kGoalCount = 3;
using GoalBins = std::array<bool, kGoalCount>;
// Width 200 at tilt 30 sets the first bin only; 100 at 30 or 200 at 50 sets the second and third;
// 100 at 50 sets the third only. Below 80 px or above 60 degrees none is set.
GoalBins goalBinsOf(float w, float tilt) {
  return {w >= 160 && tilt <= 45, (w >= 80 && w < 160 && tilt <= 45) || (w >= 160 && tilt > 45 && tilt <= 60),
          w >= 80 && tilt <= 60 && (w < 160 || tilt > 45)};
}

// One static frame of the set and what is true of it.
struct StaticCase {
  int sizeBin = 0, tiltBin = 0;
  TargetView view;
  GoalBins goals{};
  GroundTruth truth;
  SyntheticFrame frame;
  // A detection counts as found when its mean corner error lies below this.
  double tolerance = 0;
};

// What one pipeline scored on the static frames.
struct Tally {
  // Hits and wrongs are counted in frames, at most one of each per frame and pipeline, and are
  // divided by the frame counts in StaticCounts.
  int hits[kSizeBinCount][kTiltBinCount] = {};
  int wrong[kSizeBinCount][kTiltBinCount] = {};
  int goalHits[kGoalCount] = {};
  // Wrong identities on the static frames (and, for the tracker, wrong founds on the camera paths).
  int wrongTotal = 0;
  // One entry for each corner of an accepted detection, so the median and the share under 5 px are
  // taken over corners, not frames.
  std::vector<double> cornerErrors;
  // Time per searched frame (with SyntheticSettings::timing).
  std::vector<double> searchMs;

  void countHit(const StaticCase& c) {
    ++hits[c.sizeBin][c.tiltBin];
    for (size_t g = 0; g < kGoalCount; ++g)
      if (c.goals[g]) ++goalHits[g];
  }
  void countWrong(const StaticCase& c) {
    ++wrong[c.sizeBin][c.tiltBin];
    ++wrongTotal;
  }
  void addCornerErrors(const Corners& found, const std::vector<cv::Point2f>& truth) {
    for (size_t i = 0; i < 4; ++i)
      cornerErrors.push_back(cv::norm(cv::Point2f(found[i].x, found[i].y) - truth[i]));
  }
};

// The static frames' bins and goal bins: how many frames fell in each.
struct StaticCounts {
  // Counted once per frame and used as the divisor for both pipelines, which see the same frames.
  int frames[kSizeBinCount][kTiltBinCount] = {};
  int goals[kGoalCount] = {};
  int total = 0;
};

// The recall and wrong identities of one pipeline, by bin and by goal.
void fillStaticFigures(PipelineFigures& f, const Tally& t, const StaticCounts& n) {
  for (int sb = 0; sb < kSizeBinCount; ++sb)
    for (int tb = 0; tb < kTiltBinCount; ++tb) {
      // An empty bin is divided by 1 and shows a recall of 0; samples keeps the true 0 so that it
      // can be told from a bin where nothing was found.
      int c = std::max(1, n.frames[sb][tb]);
      f.samples[sb][tb] = n.frames[sb][tb];
      // For the tracker the two shares can add up to more than 1, since one frame may hold both a
      // right and a wrong detection.
      f.recall[sb][tb] = double(t.hits[sb][tb]) / c;
      f.wrongIdentity[sb][tb] = double(t.wrong[sb][tb]) / c;
    }
  auto share = [&](size_t g) { return n.goals[g] ? double(t.goalHits[g]) / n.goals[g] : 0; };
  f.recallGoal95 = share(0);
  f.recallGoal80 = share(1);
  f.recallRegion80 = share(2);
  f.wrongIdentityRate = n.total ? double(t.wrongTotal) / n.total : 0;
  f.cornerErrorMedian = median(t.cornerErrors);
  f.cornerShareUnder5 = shareUnder(t.cornerErrors, 5);
}

// The rotation error (degrees) and the translation error (relative to the distance) of a pose measured from
// found corners, against the ground truth.
std::pair<double, double> poseErrors(const Detection& d, const GroundTruth& gt, const CameraIntrinsics& cam) {
  // The width of 1 matches the unit width in placeTarget; otherwise the two translations would be
  // in different units.
  Mat4 pose = TargetTracker::poseFromCorners(d.corners, 1.0f, d.target->aspect(), cam);
  cv::Mat r(3, 3, CV_64F), t(3, 1, CV_64F);
  // Negating the y and z rows turns the pose from a camera with y up and z towards the viewer into
  // OpenCV's convention with y down and z forward.
  const double flip[3] = {1, -1, -1};
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) r.at<double>(a, b) = flip[a] * pose.at(a, b);
    t.at<double>(a) = flip[a] * pose.at(a, 3);
  }
  // Ground truth's target frame has y down; ours has y up.
  cv::Mat gtr = gt.r * (cv::Mat_<double>(3, 3) << 1, 0, 0, 0, -1, 0, 0, 0, -1);
  // The transpose of a rotation is its inverse, so dr is the turn left between truth and
  // measurement, and the length of its Rodrigues vector is that angle in radians. A translation
  // 0.1 off at a distance of 5 gives 0.02.
  cv::Mat dr = gtr.t() * r, rv;
  cv::Rodrigues(dr, rv);
  return {cv::norm(rv) * 180.0 / CV_PI, cv::norm(t - gt.t) / cv::norm(gt.t)};
}

// A camera path: the target slides into view, moves, holds still, then leaves at once.
constexpr int kSlideFrames = 12, kMovingFrames = 24, kStillFrames = 24, kGoneFrames = 10;
// The first frame without the target: 12 + 24 + 24 = 60. Each path then runs to frame 69.
constexpr int kRemovedAt = kSlideFrames + kMovingFrames + kStillFrames;

// The random choices for one path, drawn up front by drawPath. What varies from frame to frame
// comes from pathPlacement and the sensor noise.
struct CameraPath {
  int target = 0;
  float widthPx = 0, tiltDeg = 0, axisDeg = 0, rollDeg = 0;
  cv::Mat background;
  // Where the target enters (left or right of the frame) and where it comes to rest.
  double enterX = 0, restX = 0, restY = 0;
  // The camera's exposure over the whole path.
  double gain = 1;
};

// Where the path's target is in frame number fi (while it is present).
Placement pathPlacement(const CameraPath& p, int fi) {
  // Starts from the resting place, which frames 36 to 59 use unchanged; the branches below
  // override it for the slide and the movement.
  Placement at{p.widthPx, p.tiltDeg, p.axisDeg, p.rollDeg, p.restX, p.restY};
  if (fi < kSlideFrames) {
    double a = double(fi) / kSlideFrames;
    // An ease curve from 0 to 1 with zero speed at both ends: a quarter of the way in time, e is
    // 0.156; halfway it is 0.5.
    double e = a * a * (3 - 2 * a);
    at.u = p.enterX + (p.restX - p.enterX) * e;
  } else if (fi < kSlideFrames + kMovingFrames) {
    // One full turn of the phase over the 24 frames. The sines start and end at 0, so the movement
    // joins the slide and the still part without a jump. At frame 18 the target is 30 px to the
    // right and rolled by 8 degrees.
    double ph = double(fi - kSlideFrames) / kMovingFrames * 2 * CV_PI;
    at.u = p.restX + 30 * std::sin(ph);
    at.v = p.restY + 15 * std::sin(2 * ph);
    at.rollDeg = p.rollDeg + 8 * std::sin(ph);
  }
  return at;
}

// At least half of the picture lies inside the frame.
bool mostlyInView(const std::vector<cv::Point2f>& corners, int width, int height) {
  std::vector<cv::Point2f> frameBox = {{0, 0},
                                       {float(width), 0},
                                       {float(width), float(height)},
                                       {0, float(height)}},
                           clipped;
  // The intersection area is valid only for convex shapes, which the projected rectangle and the
  // frame both are. Corners outside the frame are fine, since clipping them is what this call
  // does.
  double visible = cv::intersectConvexConvex(corners, frameBox, clipped);
  return visible >= 0.5 * std::abs(cv::contourArea(corners));
}

// RMS distance of the corners reported while the target held still from their mean.
double stillJitter(const std::vector<std::vector<cv::Point2f>>& stillCorners) {
  // Each corner has its own mean, and the squared distances of the four are pooled before the
  // root. The list must not be empty, as its size is a divisor; measurePath asks for at least 4
  // entries.
  double sum = 0;
  int n = 0;
  for (size_t c = 0; c < 4; ++c) {
    cv::Point2f mean(0, 0);
    for (auto& sc : stillCorners) mean += sc[c];
    mean *= 1.0f / float(stillCorners.size());
    for (auto& sc : stillCorners) {
      sum += std::pow(cv::norm(sc[c] - mean), 2);
      ++n;
    }
  }
  return std::sqrt(sum / n);
}

// What the tracker did on one camera path, by frame number (-1: never).
struct PathOutcome {
  int firstInView = -1, foundAt = -1, lostAt = -1;
  std::vector<std::vector<cv::Point2f>> stillCorners;
};

// One measurement of the set: the tracker and the textbook pipeline, the random numbers their frames are
// drawn from (one sequence through static frames and paths), and what they score.
class BenchRun {
 public:
  BenchRun(const SyntheticSettings& s, const std::vector<Image>& targets)
      : s_(s),
        targets_(targets),
        cam_(CameraIntrinsics::fromHorizontalFov(s.width, s.height, kFov)),
        tracker_(TrackerSettings{.camera = cam_}),
        rng_(s.seed * 7777 + 1),
        sampleSeed_(s.seed * 100003) {
    // Base seeds for the frames lie 100003 apart, so runs with neighbouring settings seeds do not
    // share frame seeds until one of them has used that many.
    report_.hasBaseline = s.baseline;
    prepareTracker();
    if (s.baseline) {
      auto b0 = Clock::now();
      base_ = std::make_unique<Baseline>(targets);
      report_.baseline.prepareMs = msSince(b0);
    }
  }

  // The three parts run in a fixed order because they share rng_, sampleSeed_ and the tracker's
  // state. Scoring draws nothing from rng_, so turning the baseline on or off leaves the frames
  // the same.
  BenchReport measure() {
    for (int sb = 0; sb < kSizeBinCount; ++sb)
      for (int tb = 0; tb < kTiltBinCount; ++tb)
        for (int n = 0; n < s_.perCell; ++n) measureStaticFrame(drawStaticCase(sb, tb));
    fillStaticFigures(report_.tracker, ours_, counts_);
    fillStaticFigures(report_.baseline, theirs_, counts_);
    report_.tracker.rotationErrorMedianDeg = median(rotationErrors_);
    report_.tracker.translationErrorMedian = median(translationErrors_);
    measureTargetFreeFrames();
    for (int p = 0; p < s_.paths; ++p) measurePath(drawPath(p));
    return finish();
  }

 private:
  // The targets, prepared on worker threads as the tracking system does it.
  void prepareTracker() {
    // The time covers creating, preparing and adding the targets, as elapsed time with the threads
    // running side by side, not as the sum of their work.
    auto t0 = Clock::now();
    for (size_t i = 0; i < targets_.size(); ++i) {
      TargetParameters p;
      p.image = targets_[i];
      p.name = std::to_string(i);
      made_.push_back(ImageTarget::create(p));
    }
    std::vector<std::thread> workers;
    // One thread per target, each holding its own copy of the pointer. They must be joined before
    // addTarget, so that the tracker receives targets whose prepare has finished.
    for (auto& t : made_) workers.emplace_back([t] { t->prepare(); });
    for (auto& w : workers) w.join();
    for (auto& t : made_) tracker_.addTarget(t);
    report_.tracker.prepareMs = msSince(t0);
  }

  // Compares pointers, relying on made_ having the order of targets_. An unknown target gives -1,
  // which matches no target number and so counts as a wrong one.
  int indexOf(const ImageTargetPtr& t) const {
    for (size_t i = 0; i < made_.size(); ++i)
      if (made_[i] == t) return int(i);
    return -1;
  }

  // A random target in the bin: small and middle sizes lie wholly in the frame; the largest keep their centre
  // in the middle of it.
  StaticCase drawStaticCase(int sb, int tb) {
    StaticCase c;
    c.sizeBin = sb;
    c.tiltBin = tb;
    TargetView& v = c.view;
    v.target = rng_.uniform(0, int(targets_.size()));
    // Drawn evenly on a logarithmic scale, so equal ratios are equally likely: between 80 and 160
    // px, half of the draws fall below about 113. The lower edge of each bin must be above 0.
    v.widthPx =
        float(std::exp(rng_.uniform(std::log(double(kSizeBins[sb])), std::log(double(kSizeBins[sb + 1])))));
    v.tiltDeg = float(rng_.uniform(double(kTiltBins[tb]), double(kTiltBins[tb + 1])));
    v.tiltAxisDeg = float(rng_.uniform(0.0, 360.0));
    v.rollDeg = float(rng_.uniform(-180.0, 180.0));
    double aspect = aspectOf(targets_[size_t(v.target)]);
    // Tries up to 40 positions for the fixed size and angles. If none fits, the last one stays, so
    // a target may still reach over the edge. Above 320 px the first position is taken.
    for (int attempt = 0; attempt < 40; ++attempt) {
      v.u = float(rng_.uniform(0.2, 0.8) * s_.width);
      v.v = float(rng_.uniform(0.2, 0.8) * s_.height);
      if (v.widthPx > 320) break;
      if (insideFrame(placeTarget(aspect, placementOf(v), cam_).corners, s_.width, s_.height)) break;
    }
    int background = rng_.uniform(0, 3);
    // The renderer uses its own generator seeded from sampleSeed_, so rng_ does not move on with
    // the disturbances. The increment gives each frame a fresh seed.
    c.frame = renderSyntheticFrame(targets_, v, {background, ++sampleSeed_, s_.width, s_.height});
    c.goals = goalBinsOf(v.widthPx, v.tiltDeg);
    c.truth = placeTarget(aspect, placementOf(v), cam_);
    // 8 px up to a width of 160, then 5 percent of the width: a target 320 px wide may be 16 px
    // off.
    c.tolerance = std::max(8.0, 0.05 * v.widthPx);
    return c;
  }

  void measureStaticFrame(const StaticCase& c) {
    ++counts_.frames[c.sizeBin][c.tiltBin];
    ++counts_.total;
    for (size_t g = 0; g < kGoalCount; ++g)
      if (c.goals[g]) ++counts_.goals[g];
    scoreTracker(c);
    if (base_) scoreBaseline(c);
    ++report_.staticFrames;
  }

  // Found: a detection of the right target within the tolerance; any other target detected is a wrong
  // identity.
  void scoreTracker(const StaticCase& c) {
    // Only the detector call is timed; rendering and scoring stay outside.
    auto c0 = Clock::now();
    auto dets = tracker_.detect(c.frame.frame);
    if (s_.timing) ours_.searchMs.push_back(msSince(c0));
    bool hit = false, wrongHit = false;
    for (auto& d : dets) {
      if (indexOf(d.target) != c.view.target) {
        wrongHit = true;
        continue;
      }
      // Written as a negated less-than so that an error that is not a number is refused too.
      if (!(meanCornerError(d.corners, c.truth.corners) < c.tolerance)) continue;
      hit = true;
      ours_.addCornerErrors(d.corners, c.truth.corners);
      auto [rotation, translation] = poseErrors(d, c.truth, cam_);
      rotationErrors_.push_back(rotation);
      translationErrors_.push_back(translation);
    }
    // Counted after the loop, so several detections in one frame make one hit and at most one
    // wrong identity.
    if (hit) ours_.countHit(c);
    if (wrongHit) ours_.countWrong(c);
  }

  void scoreBaseline(const StaticCase& c) {
    Corners bc{};
    auto b0 = Clock::now();
    int id = base_->detect(asMat(c.frame.frame), bc);
    if (s_.timing) theirs_.searchMs.push_back(msSince(b0));
    // The baseline names one target or none, so a frame is a hit, a wrong identity or neither. The
    // right target outside the tolerance is just a miss.
    if (id >= 0 && id != c.view.target) {
      theirs_.countWrong(c);
    } else if (id == c.view.target && meanCornerError(bc, c.truth.corners) < c.tolerance) {
      theirs_.countHit(c);
      theirs_.addCornerErrors(bc, c.truth.corners);
    }
  }

  // Target-free frames, each searched alone and all of them run as a sequence.
  void measureTargetFreeFrames() {
    // Clears what the tracker carries over from earlier frames; the sequence below should start
    // from nothing.
    tracker_.reset();
    for (int i = 0; i < s_.targetFree; ++i) {
      auto f = renderSyntheticFrame(targets_, {}, {i % 3, ++sampleSeed_, s_.width, s_.height});
      auto c0 = Clock::now();
      auto dets = tracker_.detect(f.frame);
      if (s_.timing) ours_.searchMs.push_back(msSince(c0));
      report_.tracker.falseDetections += int(dets.size());
      // detect looks at the frame alone, while process follows on from the frames before it. Their
      // mistakes are counted apart, and the time of process is not recorded here.
      auto fr = tracker_.process(f.frame);
      for (auto& o : fr.targets) report_.tracker.falseFounds += o.found ? 1 : 0;
      if (base_) {
        Corners bc{};
        auto b0 = Clock::now();
        if (base_->detect(asMat(f.frame), bc) >= 0) ++report_.baseline.falseDetections;
        if (s_.timing) theirs_.searchMs.push_back(msSince(b0));
      }
    }
    report_.tracker.targetFreeFrames = report_.baseline.targetFreeFrames = s_.targetFree;
  }

  // Targets are taken in turn, so with 3 targets path 4 uses number 1. The order of the draws
  // below is part of what a seed reproduces.
  CameraPath drawPath(int p) {
    CameraPath path;
    path.target = p % int(targets_.size());
    path.widthPx = float(rng_.uniform(120.0, 320.0));
    path.tiltDeg = float(rng_.uniform(0.0, 40.0));
    path.axisDeg = float(rng_.uniform(0.0, 360.0));
    path.rollDeg = float(rng_.uniform(-40.0, 40.0));
    int kind = rng_.uniform(0, 3);
    path.background = background(kind, ++sampleSeed_, s_.width, s_.height);
    // The centre starts one full width beyond the left or right edge: for 200 px in a frame 640
    // wide, at -200 or 840.
    path.enterX = rng_.uniform(0.0, 1.0) < 0.5 ? -path.widthPx : s_.width + path.widthPx;
    path.restX = s_.width * rng_.uniform(0.4, 0.6);
    path.restY = s_.height * rng_.uniform(0.4, 0.6);
    path.gain = rng_.uniform(0.8, 1.1);
    return path;
  }

  // Plays one path from a reset tracker and turns the frame numbers in PathOutcome into delays. A
  // path without a find or a loss adds nothing to the medians and shows only in pathsFound and
  // pathsLost.
  void measurePath(const CameraPath& path) {
    tracker_.reset();
    const Image& pic = targets_[size_t(path.target)];
    PathOutcome out;
    for (int fi = 0; fi < kRemovedAt + kGoneFrames; ++fi) {
      // Drawing changes the image, so each frame starts from a fresh copy of the path's
      // background.
      cv::Mat img = path.background.clone();
      if (fi < kRemovedAt) {
        auto corners = placeTarget(aspectOf(pic), pathPlacement(path, fi), cam_).corners;
        drawTarget(img, asMat(pic), corners);
        if (out.firstInView < 0 && mostlyInView(corners, s_.width, s_.height)) out.firstInView = fi;
      }
      // Applied after drawing so that the exposure affects target and background alike.
      img.convertTo(img, -1, path.gain, 0);
      sensorNoise(img, rng_);
      followPathFrame(path.target, fi, fromMat(img), out);
      ++report_.pathFrames;
    }
    if (out.foundAt >= 0 && out.firstInView >= 0) {
      // The frame itself counts: in view at 4 and found at 6 gives 3. A find before half of the
      // picture is visible counts as 1, not as a negative delay.
      untilFound_.push_back(std::max(0, out.foundAt - out.firstInView) + 1);
      ++report_.tracker.pathsFound;
    }
    if (out.lostAt >= 0) {
      // lostAt is never below kRemovedAt, so a loss reported on the first frame without the target
      // gives 1.
      untilLost_.push_back(out.lostAt - kRemovedAt + 1);
      ++report_.tracker.pathsLost;
    }
    if (out.stillCorners.size() >= 4) jitter_.push_back(stillJitter(out.stillCorners));
  }

  // One frame of a path through the tracker: when the target is found and lost, the corners it reports while
  // the target holds still, any other target found.
  void followPathFrame(int target, int fi, const Image& frame, PathOutcome& out) {
    auto c0 = Clock::now();
    auto fr = tracker_.process(frame);
    double ms = msSince(c0);
    // The frame's time goes to one of two lists, depending on whether the tracker reports having
    // searched in it.
    if (s_.timing) (fr.searched ? ours_.searchMs : trackMs_).push_back(ms);
    for (auto& o : fr.targets) {
      int id = indexOf(o.target);
      if (id != target && o.found) ++ours_.wrongTotal;
      if (id != target) continue;
      if (o.found && out.foundAt < 0) out.foundAt = fi;
      // Losses while the target is still shown are not recorded; only the first one after its
      // removal counts.
      if (o.lost && out.lostAt < 0 && fi >= kRemovedAt) out.lostAt = fi;
      // Covers frames 40 to 59. The first four still frames are left out so that any trailing
      // after the movement does not count as jitter.
      if (!o.lost && fi >= kSlideFrames + kMovingFrames + 4 && fi < kRemovedAt) {
        std::vector<cv::Point2f> c;
        for (auto& q : o.corners) c.push_back({q.x, q.y});
        out.stillCorners.push_back(c);
      }
    }
  }

  BenchReport finish() {
    PipelineFigures& t = report_.tracker;
    // median gives 0 for an empty list, which would read as an instant find, so -1 marks that no
    // path delivered a value.
    t.framesUntilFoundMedian = untilFound_.empty() ? -1 : median(untilFound_);
    t.framesUntilLostMedian = untilLost_.empty() ? -1 : median(untilLost_);
    t.jitterPx = median(jitter_);
    t.searchMsMedian = median(ours_.searchMs);
    t.searchMsP95 = percentile(ours_.searchMs, 0.95);
    t.trackMsMedian = median(trackMs_);
    t.trackMsP95 = percentile(trackMs_, 0.95);
    // The tracker's wrong identities count its founds of another target on the paths too.
    t.wrongIdentityRate = double(ours_.wrongTotal) / std::max(1, counts_.total + report_.pathFrames);
    // The baseline searches every frame afresh, so its tracking times are its search times. Its
    // wrong identity rate stays the one over the static frames, as it does not run on the paths.
    PipelineFigures& b = report_.baseline;
    b.searchMsMedian = b.trackMsMedian = median(theirs_.searchMs);
    b.searchMsP95 = b.trackMsP95 = percentile(theirs_.searchMs, 0.95);
    return report_;
  }

  // References, not copies: the settings and pictures must outlive the run.
  const SyntheticSettings& s_;
  const std::vector<Image>& targets_;
  // Declared before tracker_ because members are initialised in this order and the tracker is
  // built from it.
  CameraIntrinsics cam_;
  TargetTracker tracker_;
  std::vector<ImageTargetPtr> made_;
  std::unique_ptr<Baseline> base_;
  cv::RNG rng_;
  uint64_t sampleSeed_;
  StaticCounts counts_;
  Tally ours_, theirs_;
  std::vector<double> rotationErrors_, translationErrors_;
  std::vector<double> untilFound_, untilLost_, jitter_, trackMs_;
  BenchReport report_;
};

}  // namespace

// The same view and scenery give the same frame, since both generators are seeded from
// scenery.seed. A target number outside the list draws no target and leaves the corners unset.
SyntheticFrame renderSyntheticFrame(const std::vector<Image>& targets, const TargetView& view,
                                    const FrameScenery& scenery) {
  SyntheticFrame out;
  auto k = CameraIntrinsics::fromHorizontalFov(scenery.width, scenery.height, kFov);
  cv::Mat img = background(scenery.background, scenery.seed, scenery.width, scenery.height);
  // A generator apart from the one in background, so that the number of draws made for the scenery
  // does not shift the disturbances.
  cv::RNG rng(scenery.seed * 31 + 7);
  std::vector<cv::Point2f> corners;
  if (view.target >= 0 && view.target < int(targets.size())) {
    const Image& pic = targets[size_t(view.target)];
    corners = placeTarget(aspectOf(pic), placementOf(view), k).corners;
    drawTarget(img, asMat(pic), corners);
    out.target = view.target;
    out.corners = cornersOf(corners);
    // Judged on the true corners, before occlusion and noise; a target partly covered by the strip
    // still counts as in view.
    out.inView = insideFrame(corners, scenery.width, scenery.height);
  }
  out.widthPx = view.widthPx;
  out.tiltDeg = view.tiltDeg;
  if (scenery.disturb) disturbFrame(img, rng, corners.empty() ? nullptr : &corners);
  out.frame = fromMat(img);
  return out;
}

BenchReport runSyntheticBench(const SyntheticSettings& s, const std::vector<Image>& targets) {
  return BenchRun(s, targets).measure();
}

// Shares are stored from 0 to 1 and printed as percentages. Without a baseline its table is
// skipped and its column stays blank.
std::string formatBenchReport(const BenchReport& r) {
  std::string out;
  char line[512];
  auto add = [&](const char* fmt, auto... args) {
    // The arguments go straight to a C format, so their types must match it: %d needs an int and
    // %f a double. A piece longer than 511 characters would be cut off.
    std::snprintf(line, sizeof line, fmt, args...);
    out += line;
  };
  add("synthetic set: %d static frames, %d target-free frames, %d path frames\n", r.staticFrames,
      r.tracker.targetFreeFrames, r.pathFrames);
  // The tracker must come first, as the loop below stops after one entry when there is no
  // baseline.
  const PipelineFigures* p[2] = {&r.tracker, &r.baseline};
  const char* names[2] = {"tracker", "baseline"};
  for (int k = 0; k < (r.hasBaseline ? 2 : 1); ++k) {
    add("\n[%s] recall / wrong identity by width (rows, px) and tilt (columns, degrees)\n", names[k]);
    add("%-12s", "width\\tilt");
    for (int tb = 0; tb < kTiltBinCount; ++tb)
      add("   %2.0f-%-2.0f        ", double(kTiltBins[tb]), double(kTiltBins[tb + 1]));
    add("\n");
    for (int sb = 0; sb < kSizeBinCount; ++sb) {
      add("%4.0f-%-7.0f", double(kSizeBins[sb]), double(kSizeBins[sb + 1]));
      for (int tb = 0; tb < kTiltBinCount; ++tb)
        add("  %5.1f%% / %4.1f%%  ", 100 * p[k]->recall[sb][tb], 100 * p[k]->wrongIdentity[sb][tb]);
      add("\n");
    }
  }
  add("\n%-44s %14s %14s\n", "figure", "tracker", r.hasBaseline ? "baseline" : "");
  // Formats both numbers as text first so that one layout fits each precision. Whole-number counts
  // arrive as double, which is why they are printed with %.0f.
  auto row = [&](const char* name, double a, double b, const char* fmt) {
    char va[64], vb[64];
    std::snprintf(va, sizeof va, fmt, a);
    std::snprintf(vb, sizeof vb, fmt, b);
    add("%-44s %14s %14s\n", name, va, r.hasBaseline ? vb : "");
  };
  row("recall, width >= 160 px and tilt <= 45 (%)", 100 * r.tracker.recallGoal95,
      100 * r.baseline.recallGoal95, "%.1f");
  row("recall, width 80-160 px or tilt 45-60 (%)", 100 * r.tracker.recallGoal80,
      100 * r.baseline.recallGoal80, "%.1f");
  row("recall, 80-160 px or 45-60, all five cells (%)", 100 * r.tracker.recallRegion80,
      100 * r.baseline.recallRegion80, "%.1f");
  row("wrong identity (%)", 100 * r.tracker.wrongIdentityRate, 100 * r.baseline.wrongIdentityRate, "%.2f");
  row("detections on target-free frames", r.tracker.falseDetections, r.baseline.falseDetections, "%.0f");
  // Figures that exist for the tracker alone skip row and use the same widths, so they line up
  // under its column.
  add("%-44s %14d\n", "founds on target-free frames (sequence)", r.tracker.falseFounds);
  row("corner error median (px)", r.tracker.cornerErrorMedian, r.baseline.cornerErrorMedian, "%.2f");
  row("corners under 5 px (%)", 100 * r.tracker.cornerShareUnder5, 100 * r.baseline.cornerShareUnder5,
      "%.1f");
  add("%-44s %14.2f\n", "rotation error median (deg)", r.tracker.rotationErrorMedianDeg);
  add("%-44s %14.2f\n", "translation error median (% of distance)", 100 * r.tracker.translationErrorMedian);
  add("%-44s %14.3f\n", "jitter on still paths (px RMS)", r.tracker.jitterPx);
  add("%-44s %14.1f\n", "frames until found (median)", r.tracker.framesUntilFoundMedian);
  add("%-44s %14.1f\n", "frames until lost after removal (median)", r.tracker.framesUntilLostMedian);
  add("%-44s %10d / %d\n", "paths found, lost", r.tracker.pathsFound, r.tracker.pathsLost);
  row("ms per frame searching, median", r.tracker.searchMsMedian, r.baseline.searchMsMedian, "%.2f");
  row("ms per frame searching, 95th percentile", r.tracker.searchMsP95, r.baseline.searchMsP95, "%.2f");
  add("%-44s %14.2f\n", "ms per frame tracking, median", r.tracker.trackMsMedian);
  add("%-44s %14.2f\n", "ms per frame tracking, 95th percentile", r.tracker.trackMsP95);
  row("ms to prepare all targets", r.tracker.prepareMs, r.baseline.prepareMs, "%.1f");
  return out;
}

}  // namespace sw::ar
