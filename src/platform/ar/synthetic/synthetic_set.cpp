/*
 * Renders camera pictures with a target at a known pose and measures how well the tracker finds
 * it, with an optional plain ORB matcher for comparison. The pose helper yields the true corners,
 * the drawing helper warps the picture onto them over a background, and a disturbance step adds
 * occlusion, light, blur, noise and compression. The bench feeds such frames to the detectors in
 * three stages: a grid of widths and tilts, target-free frames, then moving paths. One random
 * generator and one running frame seed pass through the stages, so adding, removing or reordering
 * a draw changes the frames after it. The counts and error lists become a report, which a last
 * function turns into text.
 */
#include "platform/ar/synthetic/synthetic_set.h"

#include <algorithm>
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

#include "platform/ar/cv_image.h"
#include "platform/ar/synthetic/target_pictures.h"
#include "platform/ar/wall_pattern.h"

namespace sw::ar {

namespace {

// Horizontal field of view in degrees. The renderer and the bench must both use it, because the
// bench computes its true corners and poses again instead of taking them from the renderer.
constexpr double kFov = 60.0;

// The corners are pixels in the order top-left, top-right, bottom-right, bottom-left of the
// upright picture. Errors are taken index by index, so this order must match the detectors' corner
// order.
struct GroundTruth {
  std::vector<cv::Point2f> corners;
  cv::Mat r, t;  // OpenCV camera convention, target 1 unit wide
};

// The axis must have unit length: Rodrigues reads the angle from the length of the vector, so {0,
// 0, 1} with 90 degrees becomes a vector of length pi/2.
cv::Mat rotationAbout(const cv::Vec3d& axis, double deg) {
  cv::Mat r;
  cv::Rodrigues(cv::Mat(axis * (deg * CV_PI / 180.0)), r);
  return r;
}

// Turns a wanted appearance into a pose and its projected corners. widthPx is the width the target
// would have facing the camera, and u, v is the pixel where its centre lands; tilt changes the
// seen width but not the centre. The corners need not lie inside the frame.
GroundTruth placeTarget(double aspect, double widthPx, double tiltDeg, double axisDeg, double rollDeg,
                        double u, double v, const CameraIntrinsics& k) {
  GroundTruth g;
  double a = axisDeg * CV_PI / 180.0;
  // The right factor acts first: the target tilts about an axis in its own plane, then rolls about
  // the viewing axis. The roll therefore also turns the direction of the tilt in the picture.
  cv::Mat r = rotationAbout({0, 0, 1}, rollDeg) * rotationAbout({std::cos(a), std::sin(a), 0}, tiltDeg);
  // A target 1 unit wide at depth z spans fx / z pixels, so the depth follows from the width: with
  // fx = 554 and 160 px, z is about 3.46.
  double z = k.fx / widthPx;
  // Projects the pixel (u, v) back to depth z, so that the target's centre lands on that pixel
  // again when the corners are projected below.
  cv::Mat t = (cv::Mat_<double>(3, 1) << (u - k.cx) / k.fx * z, (v - k.cy) / k.fy * z, z);
  std::vector<cv::Point3d> obj = {
      {-0.5, -aspect / 2, 0}, {0.5, -aspect / 2, 0}, {0.5, aspect / 2, 0}, {-0.5, aspect / 2, 0}};
  // Dividing by w needs each corner in front of the camera. A tilt brings one side nearer, so a
  // very wide target (small z) with a steep tilt is the case that comes closest to this limit.
  for (auto& p : obj) {
    cv::Mat q = r * cv::Mat(cv::Vec3d(p.x, p.y, p.z)) + t;
    double x = q.at<double>(0), y = q.at<double>(1), w = q.at<double>(2);
    g.corners.push_back(cv::Point2f(float(k.fx * x / w + k.cx), float(k.fy * y / w + k.cy)));
  }
  g.r = r;
  g.t = t;
  return g;
}

// Kind 0 is a random crop of the wall pattern, 2 is a room with one to three distractor pictures,
// and another value is the plain room. The same arguments give the same picture. For kind 0 the
// frame must fit into 1600 x 1200.
cv::Mat background(int kind, uint64_t seed, int width, int height) {
  cv::RNG rng(seed);
  if (kind == 0) {
    // Built once and shared by later calls; the clone gives the matrix its own pixels, independent
    // of the temporary image.
    static const cv::Mat wall = asMat(makeWallPattern(1600, 1200)).clone();
    int x = rng.uniform(0, wall.cols - width), y = rng.uniform(0, wall.rows - height);
    // The crop is only a view into the shared wall. Without the clone, drawing a target on it
    // would paint the wall for later frames too.
    return wall(cv::Rect(x, y, width, height)).clone();
  }
  cv::Mat room = asMat(makeRoomPicture(int(seed % 50), width, height)).clone();
  if (kind == 2) {
    int n = rng.uniform(1, 4);
    for (int i = 0; i < n; ++i) {
      int w = rng.uniform(80, 260), h = int(w * rng.uniform(0.7, 1.4));
      // The upper bound of n is exclusive, so i stays below 4 and neighbouring seeds get separate
      // index ranges: seed 5 uses 20 to 22 at most, seed 6 starts at 24.
      Image pic = makeDistractorPicture(int(seed % 40) * 4 + i, w, h);
      int x = rng.uniform(0, std::max(1, width - w)), y = rng.uniform(0, std::max(1, height - h));
      // Clips a distractor that is larger than the frame. The offset is then 0, and the part that
      // fits is copied from its top-left corner.
      cv::Rect rect(x, y, std::min(w, width - x), std::min(h, height - y));
      asMat(pic)(cv::Rect(0, 0, rect.width, rect.height)).copyTo(room(rect));
    }
  }
  return room;
}

// Paints the picture onto the four corners in place. The corners must be in the order that the
// pose helper gives, since they are paired one by one with the picture's own corners; parts
// outside dst are cut off.
void drawTarget(cv::Mat& dst, const cv::Mat& picture, const std::vector<cv::Point2f>& corners) {
  // Perspective makes the nearer of the top and bottom edges longer. Taking the longer one keeps
  // enough detail for the side that is seen largest.
  double seenWidth = std::max(cv::norm(corners[1] - corners[0]), cv::norm(corners[2] - corners[3]));
  cv::Mat src = picture;
  // Downscale first as a lens would integrate, then warp.
  double s = std::min(1.0, 1.5 * seenWidth / picture.cols);
  // Keeps about 1.5 source pixels for each seen pixel: a picture 1000 px wide seen at 160 px is
  // first reduced to 240. The bilinear warp reads only four neighbours, so a strong reduction by
  // the warp alone would alias. Without a resize, src shares the caller's pixels and is only read.
  if (s < 0.99) cv::resize(picture, src, cv::Size(), s, s, cv::INTER_AREA);
  std::vector<cv::Point2f> sc = {
      {0, 0}, {float(src.cols), 0}, {float(src.cols), float(src.rows)}, {0, float(src.rows)}};
  cv::Mat h = cv::getPerspectiveTransform(sc, corners);
  cv::Mat warped, mask;
  cv::warpPerspective(src, warped, h, dst.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
  cv::Mat ones(src.size(), CV_8U, cv::Scalar(255));
  // The mask goes through the same warp as the picture, so it gets soft edges in the same place
  // and tells target pixels from the black that fills the rest of the warped image.
  cv::warpPerspective(ones, mask, h, dst.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
  cv::Mat m3, f;
  cv::Mat maskF;
  mask.convertTo(maskF, CV_32F, 1.0 / 255);
  cv::cvtColor(maskF, m3, cv::COLOR_GRAY2RGB);
  cv::Mat a, b;
  warped.convertTo(a, CV_32FC3);
  dst.convertTo(b, CV_32FC3);
  // A mask of 1 takes the target and 0 keeps the background. Scalar::all is needed because a plain
  // 1.0 would become a scalar with just its first channel set.
  f = a.mul(m3) + b.mul(cv::Scalar::all(1.0) - m3);
  f.convertTo(dst, CV_8UC3);
}

// Degrades the frame in the order a camera would meet the effects: the occluder is part of the
// scene, so it is lit and blurred too, while noise and compression come last. Null corners mean a
// target-free frame, for which no occlusion is drawn and no random number is spent on it.
void disturbFrame(cv::Mat& img, cv::RNG& rng, const std::vector<cv::Point2f>* corners) {
  // Partial occlusion (a hand or an object over one side of the picture).
  if (corners && rng.uniform(0.0, 1.0) < 0.25) {
    cv::Rect box = cv::boundingRect(*corners);
    double share = rng.uniform(0.1, 0.2);
    // A coin toss picks a strip of full height or one of full width, covering 10 to 20 percent of
    // the box. For a 200 x 150 box and a share of 0.15 that is 30 x 150 or 200 x 22.
    int w = int(box.width * (rng.uniform(0, 2) ? share : 1.0)),
        h = int(box.height * (w == box.width ? share : 1.0));
    // Four values but two outcomes for each strip: one of full height lands on the left for 0 and
    // 2 and on the right for 1 and 3; one of full width lands on top for 0 and 1 and at the bottom
    // for 2 and 3.
    int side = rng.uniform(0, 4);
    cv::Point p = side == 0   ? box.tl()
                  : side == 1 ? cv::Point(box.br().x - w, box.y)
                  : side == 2 ? cv::Point(box.x, box.br().y - h)
                              : cv::Point(box.br().x - w, box.br().y - h);
    cv::rectangle(img, cv::Rect(p, cv::Size(std::max(w, 1), std::max(h, 1))),
                  cv::Scalar(rng.uniform(150, 230), rng.uniform(110, 180), rng.uniform(90, 150)), cv::FILLED);
  }
  // Room light: gain, bias and a gradient.
  cv::Mat f;
  // Light, blur and noise work in float, so values below 0 or above 255 survive between the steps
  // and are clipped once, on the way back to 8 bits.
  img.convertTo(f, CV_32FC3);
  double gain = rng.uniform(0.6, 1.3), bias = rng.uniform(-20.0, 20.0);
  double gx = rng.uniform(-0.25, 0.25), gy = rng.uniform(-0.25, 0.25);
  cv::Mat xs(1, img.cols, CV_32F), ys(img.rows, 1, CV_32F);
  // The ramp is gain * (1 + gx * (x/width - 0.5) + gy * (y/height - 0.5)), split into a row and a
  // column; the 1 sits in the column part alone, or it would count twice. With gain 1 and gx 0.2
  // the factor runs from 0.9 at the left to about 1.1 at the right at mid-height.
  for (int x = 0; x < img.cols; ++x) xs.at<float>(0, x) = float(gain * gx * (x / double(img.cols) - 0.5));
  for (int y = 0; y < img.rows; ++y)
    ys.at<float>(y, 0) = float(gain * (1.0 + gy * (y / double(img.rows) - 0.5)));
  cv::Mat ramp = cv::repeat(xs, img.rows, 1) + cv::repeat(ys, 1, img.cols);
  cv::Mat r3;
  cv::cvtColor(ramp, r3, cv::COLOR_GRAY2RGB);
  f = f.mul(r3) + cv::Scalar::all(bias);
  // Blur: motion or focus.
  double pick = rng.uniform(0.0, 1.0);
  // A quarter of the frames get motion blur, a quarter get a soft Gaussian blur, and the other
  // half stay sharp.
  if (pick < 0.25) {
    int len = rng.uniform(3, 8);
    // The kernel is a short line through its middle at a random angle, which averages pixels along
    // one direction as a moving camera does.
    cv::Mat k = cv::Mat::zeros(len, len, CV_32F);
    double ang = rng.uniform(0.0, CV_PI);
    cv::line(k, cv::Point2d(len / 2.0 - std::cos(ang) * len / 2.0, len / 2.0 - std::sin(ang) * len / 2.0),
             cv::Point2d(len / 2.0 + std::cos(ang) * len / 2.0, len / 2.0 + std::sin(ang) * len / 2.0),
             cv::Scalar(1));
    // Divides by the number of pixels on the line so that the blur keeps the brightness; the lower
    // bound of 1 rules out a division by zero.
    k /= std::max(1.0, cv::sum(k)[0]);
    cv::filter2D(f, f, -1, k);
  } else if (pick < 0.5) {
    cv::GaussianBlur(f, f, cv::Size(0, 0), rng.uniform(0.5, 1.2));
  }
  // Added after the blur, which would otherwise smooth the noise away.
  cv::Mat noise(img.size(), CV_32FC3);
  rng.fill(noise, cv::RNG::NORMAL, 0.0, rng.uniform(2.0, 8.0));
  f += noise;
  f.convertTo(img, CV_8UC3);
  // Compression.
  std::vector<uint8_t> jpg;
  cv::Mat bgr;
  // The frames are RGB while OpenCV's encoder and decoder work in BGR, hence the swap on both
  // sides. The upper quality bound is exclusive, so it runs from 50 to 90.
  cv::cvtColor(img, bgr, cv::COLOR_RGB2BGR);
  cv::imencode(".jpg", bgr, jpg, {cv::IMWRITE_JPEG_QUALITY, rng.uniform(50, 91)});
  cv::cvtColor(cv::imdecode(jpg, cv::IMREAD_COLOR), img, cv::COLOR_BGR2RGB);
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

// Takes a copy, so the caller's list keeps its order. An even count gives the upper of the two
// middle values: {1, 2, 3, 4} gives 3. An empty list gives 0, so callers that must tell "no data"
// apart check for it themselves.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
// Picks the element at index p * count, rounded down, without interpolation: ten values with p =
// 0.95 give index 9, the largest. The bound keeps p = 1 inside the list.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Compares corners index by index, so a quadrilateral in the right place but with its corners
// numbered from another one counts as a large error.
double meanCornerError(const Corners& c, const std::vector<cv::Point2f>& gt) {
  double e = 0;
  for (int i = 0; i < 4; ++i) e += cv::norm(cv::Point2f(c[size_t(i)].x, c[size_t(i)].y) - gt[size_t(i)]);
  return e / 4;
}

// The textbook pipeline: ORB on every frame, brute-force matching against every target in turn, RANSAC, no
// tracking.
class Baseline {
 public:
  // Models keep the order of the pictures, so the index that detect returns is the target's index
  // in the bench.
  explicit Baseline(const std::vector<Image>& pictures) {
    orb_ = cv::ORB::create(1000);
    for (auto& p : pictures) {
      cv::Mat g = grayOf(asMat(p));
      // Brings the longer side to 480 px, up or down: 1200 x 900 becomes 480 x 360. The keypoints
      // and the stored size are both in these reduced pixels, so detect needs no scale correction.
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
    cv::Mat g = grayOf(rgb);
    std::vector<cv::KeyPoint> kps;
    cv::Mat desc;
    orb_->detectAndCompute(g, cv::noArray(), kps, desc);
    if (desc.rows < 10) return -1;
    cv::BFMatcher bf(cv::NORM_HAMMING);
    int best = -1, bestInliers = 0;
    for (size_t t = 0; t < models_.size(); ++t) {
      std::vector<std::vector<cv::DMatch>> knn;
      // Two neighbours are needed for the ratio test below. A model with a single descriptor
      // yields one, hence the size check there.
      bf.knnMatch(desc, models_[t].desc, knn, 2);
      std::vector<cv::Point2f> src, dst;
      // Keeps a match only when it clearly beats the second best: distances 30 and 50 pass (30 <
      // 37.5), 40 and 50 do not. Repeated texture yields near ties and drops out here.
      for (auto& l : knn)
        if (l.size() == 2 && l[0].distance < 0.75f * l[1].distance) {
          src.push_back(models_[t].kps[size_t(l[0].trainIdx)].pt);
          dst.push_back(kps[size_t(l[0].queryIdx)].pt);
        }
      // Fewer than 15 matches can never give the 15 inliers asked for below, so the RANSAC run is
      // spared.
      if (src.size() < 15) continue;
      cv::Mat inl;
      // Maps model pixels to frame pixels, in that direction because the model's corners are
      // projected with it afterwards. A match is an inlier within 3 px.
      cv::Mat h = cv::findHomography(src, dst, cv::RANSAC, 3.0, inl);
      if (h.empty()) continue;
      int n = cv::countNonZero(inl);
      // A tie keeps the earlier target. The corners are written only for a new best, so they stay
      // untouched when the result is -1.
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

struct PathFrame {
  SyntheticFrame frame;
  cv::Mat r, t;
};

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

// An index outside the list, such as -1, gives a target-free frame: the target, corners and inView
// keep their defaults, while width and tilt are still recorded. The seed fixes both background and
// disturbance, so equal arguments give an equal frame.
SyntheticFrame renderSyntheticFrame(const std::vector<Image>& targets, int target, float widthPx,
                                    float tiltDeg, float tiltAxisDeg, float rollDeg, float u, float v,
                                    int backgroundKind, uint64_t seed, int width, int height, bool disturb) {
  SyntheticFrame out;
  auto k = CameraIntrinsics::fromHorizontalFov(width, height, kFov);
  cv::Mat img = background(backgroundKind, seed, width, height);
  // A seed of its own keeps the disturbance independent of how many numbers the background draws
  // from its generator: seed 10 becomes 317 here.
  cv::RNG rng(seed * 31 + 7);
  std::vector<cv::Point2f> corners;
  if (target >= 0 && target < int(targets.size())) {
    const Image& pic = targets[size_t(target)];
    auto g = placeTarget(double(pic.height) / pic.width, widthPx, tiltDeg, tiltAxisDeg, rollDeg, u, v, k);
    corners = g.corners;
    drawTarget(img, asMat(pic), corners);
    out.target = target;
    for (int i = 0; i < 4; ++i) out.corners[size_t(i)] = {corners[size_t(i)].x, corners[size_t(i)].y};
    // Strict: all four corners must lie inside the frame. The paths of the bench use a looser test
    // of half the area.
    out.inView = std::all_of(corners.begin(), corners.end(), [&](cv::Point2f p) {
      return p.x >= 0 && p.y >= 0 && p.x < width && p.y < height;
    });
  }
  out.widthPx = widthPx;
  out.tiltDeg = tiltDeg;
  if (disturb) disturbFrame(img, rng, corners.empty() ? nullptr : &corners);
  out.frame = fromMat(img);
  return out;
}

// The list of targets must not be empty, since indices are drawn from its size and taken modulo
// it. In the arrays with a leading index of two, 0 is the tracker and 1 the baseline.
BenchReport runSyntheticBench(const SyntheticSettings& s, const std::vector<Image>& targets) {
  BenchReport report;
  report.hasBaseline = s.baseline;
  auto cam = CameraIntrinsics::fromHorizontalFov(s.width, s.height, kFov);
  TrackerSettings ts;
  ts.camera = cam;
  TargetTracker tracker(ts);
  std::vector<ImageTargetPtr> made;
  auto t0 = Clock::now();
  for (size_t i = 0; i < targets.size(); ++i) {
    TargetParameters p;
    p.image = targets[i];
    p.name = std::to_string(i);
    made.push_back(ImageTarget::create(p));
  }
  {
    // Preparation runs on worker threads, as the tracking system does it.
    std::vector<std::thread> workers;
    // The lambda holds its own shared pointer to the target. All threads are joined before the
    // first target is added to the tracker, so none is added half prepared, and the measured time
    // covers creating, preparing and adding.
    for (auto& t : made) workers.emplace_back([t] { t->prepare(); });
    for (auto& w : workers) w.join();
  }
  for (auto& t : made) tracker.addTarget(t);
  report.tracker.prepareMs = msSince(t0);
  // Compares by pointer, so it recognises only the objects made above. An unknown target gives -1,
  // which the callers count as a wrong identity.
  auto indexOf = [&](const ImageTargetPtr& t) {
    for (size_t i = 0; i < made.size(); ++i)
      if (made[i] == t) return int(i);
    return -1;
  };
  std::unique_ptr<Baseline> base;
  if (s.baseline) {
    auto b0 = Clock::now();
    base = std::make_unique<Baseline>(targets);
    report.baseline.prepareMs = msSince(b0);
  }

  // The baseline and the timing switches draw nothing from this generator, so turning them on or
  // off leaves the frames unchanged.
  cv::RNG rng(s.seed * 7777 + 1);
  std::vector<double> cornerErr, rotErr, transErr, searchMs, baseMs;
  std::vector<double> baseCornerErr;
  int hits[2][kSizeBinCount][kTiltBinCount] = {}, wrong[2][kSizeBinCount][kTiltBinCount] = {};
  int counts[kSizeBinCount][kTiltBinCount] = {};
  int goalHits[2][3] = {}, goalCounts[3] = {};
  int wrongTotal[2] = {};
  // Raised before each use, so a frame's background and disturbance differ from those of the frame
  // before.
  uint64_t sampleSeed = s.seed * 100003;
  for (int sb = 0; sb < kSizeBinCount; ++sb) {
    for (int tb = 0; tb < kTiltBinCount; ++tb) {
      for (int n = 0; n < s.perCell; ++n) {
        int target = rng.uniform(0, int(targets.size()));
        // Uniform in the logarithm, so small widths are not crowded out: in a bin from 80 to 160
        // px half of the samples fall below about 113 px, not 120.
        float w = float(
            std::exp(rng.uniform(std::log(double(kSizeBins[sb])), std::log(double(kSizeBins[sb + 1])))));
        float tilt = float(rng.uniform(double(kTiltBins[tb]), double(kTiltBins[tb + 1])));
        float axis = float(rng.uniform(0.0, 360.0)), roll = float(rng.uniform(-180.0, 180.0));
        // Small and middle sizes lie wholly in the frame; the largest keep their centre in the middle of it.
        float u = 0, v = 0;
        double aspect = double(targets[size_t(target)].height) / targets[size_t(target)].width;
        // Draws a new centre until the whole target fits. After 40 failures the last centre stays,
        // and the frame counts even though part of the target is cut off.
        for (int attempt = 0; attempt < 40; ++attempt) {
          u = float(rng.uniform(0.2, 0.8) * s.width);
          v = float(rng.uniform(0.2, 0.8) * s.height);
          if (w > 320) break;
          auto g = placeTarget(aspect, w, tilt, axis, roll, u, v, cam);
          if (std::all_of(g.corners.begin(), g.corners.end(), [&](cv::Point2f q) {
                return q.x >= 0 && q.y >= 0 && q.x < s.width && q.y < s.height;
              }))
            break;
        }
        int bg = rng.uniform(0, 3);
        auto f = renderSyntheticFrame(targets, target, w, tilt, axis, roll, u, v, bg, ++sampleSeed, s.width,
                                      s.height);
        ++counts[sb][tb];
        // The goals' bins: 160 px or wider up to 45 degrees; 80 to 160 px up to 45 degrees, or 45 to 60
        // degrees at 160 px or wider; and the whole region 80 to 160 px or 45 to 60 degrees, the small and
        // steep corner included.
        bool in95 = w >= 160 && tilt <= 45;
        bool in80 = (w >= 80 && w < 160 && tilt <= 45) || (w >= 160 && tilt > 45 && tilt <= 60);
        // Contains both parts of in80 and adds the small and steep corner: 100 px at 50 degrees
        // counts here alone, 100 px at 30 degrees counts in both, and 200 px at 30 degrees counts
        // in neither.
        bool inRegion = w >= 80 && tilt <= 60 && (w < 160 || tilt > 45);
        if (in95) ++goalCounts[0];
        if (in80) ++goalCounts[1];
        if (inRegion) ++goalCounts[2];
        // Repeats the renderer's placement with the same arguments, because the rendered frame
        // carries the corners but not the rotation and translation needed for the pose errors.
        auto gt = placeTarget(double(targets[size_t(target)].height) / targets[size_t(target)].width, w, tilt,
                              axis, roll, u, v, cam);
        // The mean corner error may reach 8 px up to a width of 160 px and 5 percent of the width
        // beyond that: 15 px at 300 px. Both pipelines are held to the same limit.
        double tol = std::max(8.0, 0.05 * w);
        // Ours.
        auto c0 = Clock::now();
        auto dets = tracker.detect(f.frame);
        if (s.timing) searchMs.push_back(msSince(c0));
        bool hit = false, wrongHit = false;
        // One frame can be both a hit and a wrong identity when several targets are reported, so
        // the two rates may add up to more than 1. The right target with corners too far off is
        // neither and just lowers the recall.
        for (auto& d : dets) {
          if (indexOf(d.target) != target) {
            wrongHit = true;
            continue;
          }
          double e = meanCornerError(d.corners, gt.corners);
          if (e < tol) {
            hit = true;
            // Errors are gathered from accepted detections only, so the medians describe the
            // precision of hits, and misses show in the recall alone.
            for (int i = 0; i < 4; ++i)
              cornerErr.push_back(cv::norm(cv::Point2f(d.corners[size_t(i)].x, d.corners[size_t(i)].y) -
                                           gt.corners[size_t(i)]));
            // A width of 1 matches the unit-wide target of the ground truth, so the translations
            // can be compared directly.
            Mat4 pose = TargetTracker::poseFromCorners(d.corners, 1.0f, d.target->aspect(), cam);
            cv::Mat r(3, 3, CV_64F), t(3, 1, CV_64F);
            // Negating the y and z rows turns a camera with y up that looks along -z into
            // OpenCV's, with y down and z forward.
            const double flip[3] = {1, -1, -1};
            for (int a = 0; a < 3; ++a) {
              for (int b = 0; b < 3; ++b) r.at<double>(a, b) = flip[a] * pose.at(a, b);
              t.at<double>(a) = flip[a] * pose.at(a, 3);
            }
            // Ground truth's target frame has y down; ours has y up.
            cv::Mat gtr = gt.r * (cv::Mat_<double>(3, 3) << 1, 0, 0, 0, -1, 0, 0, 0, -1);
            // The rotation left between truth and estimate; the length of its Rodrigues vector is
            // the error angle in radians, 0 when the two agree.
            cv::Mat dr = gtr.t() * r, rv;
            cv::Rodrigues(dr, rv);
            rotErr.push_back(cv::norm(rv) * 180.0 / CV_PI);
            // Relative to the distance, so near and far targets weigh alike: an error of 0.02 at
            // distance 4 is 0.005.
            transErr.push_back(cv::norm(t - gt.t) / cv::norm(gt.t));
          }
        }
        if (hit) {
          ++hits[0][sb][tb];
          if (in95) ++goalHits[0][0];
          if (in80) ++goalHits[0][1];
          if (inRegion) ++goalHits[0][2];
        }
        if (wrongHit) {
          ++wrong[0][sb][tb];
          ++wrongTotal[0];
        }
        if (base) {
          Corners bc{};
          auto b0 = Clock::now();
          int id = base->detect(asMat(f.frame), bc);
          if (s.timing) baseMs.push_back(msSince(b0));
          // The baseline names at most one target, so unlike the tracker it can't be right and
          // wrong on the same frame.
          if (id >= 0 && id != target) {
            ++wrong[1][sb][tb];
            ++wrongTotal[1];
          } else if (id == target && meanCornerError(bc, gt.corners) < tol) {
            ++hits[1][sb][tb];
            if (in95) ++goalHits[1][0];
            if (in80) ++goalHits[1][1];
            if (inRegion) ++goalHits[1][2];
            for (int i = 0; i < 4; ++i)
              baseCornerErr.push_back(
                  cv::norm(cv::Point2f(bc[size_t(i)].x, bc[size_t(i)].y) - gt.corners[size_t(i)]));
          }
        }
        ++report.staticFrames;
      }
    }
  }
  PipelineFigures* figs[2] = {&report.tracker, &report.baseline};
  int total = 0;
  for (int sb = 0; sb < kSizeBinCount; ++sb)
    for (int tb = 0; tb < kTiltBinCount; ++tb) total += counts[sb][tb];
  for (int p = 0; p < 2; ++p) {
    for (int sb = 0; sb < kSizeBinCount; ++sb)
      for (int tb = 0; tb < kTiltBinCount; ++tb) {
        // A cell without samples gets a recall of 0 instead of a division by zero; the sample
        // count stored beside it keeps the true 0.
        int c = std::max(1, counts[sb][tb]);
        figs[p]->samples[sb][tb] = counts[sb][tb];
        figs[p]->recall[sb][tb] = double(hits[p][sb][tb]) / c;
        figs[p]->wrongIdentity[sb][tb] = double(wrong[p][sb][tb]) / c;
      }
    figs[p]->recallGoal95 = goalCounts[0] ? double(goalHits[p][0]) / goalCounts[0] : 0;
    figs[p]->recallGoal80 = goalCounts[1] ? double(goalHits[p][1]) / goalCounts[1] : 0;
    figs[p]->recallRegion80 = goalCounts[2] ? double(goalHits[p][2]) / goalCounts[2] : 0;
    figs[p]->wrongIdentityRate = total ? double(wrongTotal[p]) / total : 0;
  }
  report.tracker.cornerErrorMedian = median(cornerErr);
  report.tracker.cornerShareUnder5 =
      cornerErr.empty()
          ? 0
          : double(std::count_if(cornerErr.begin(), cornerErr.end(), [](double e) { return e < 5; })) /
                cornerErr.size();
  report.baseline.cornerErrorMedian = median(baseCornerErr);
  report.baseline.cornerShareUnder5 = baseCornerErr.empty()
                                          ? 0
                                          : double(std::count_if(baseCornerErr.begin(), baseCornerErr.end(),
                                                                 [](double e) { return e < 5; })) /
                                                baseCornerErr.size();
  report.tracker.rotationErrorMedianDeg = median(rotErr);
  report.tracker.translationErrorMedian = median(transErr);

  // Target-free frames, single and as a sequence.
  tracker.reset();
  for (int i = 0; i < s.targetFree; ++i) {
    auto f = renderSyntheticFrame(targets, -1, 0, 0, 0, 0, 0, 0, i % 3, ++sampleSeed, s.width, s.height);
    auto c0 = Clock::now();
    auto dets = tracker.detect(f.frame);
    if (s.timing) searchMs.push_back(msSince(c0));
    // Each frame goes through both entry points: detect counts what a single picture yields, and
    // process counts what the sequence reports as found. One frame can add several tracker
    // detections here, but at most one for the baseline.
    report.tracker.falseDetections += int(dets.size());
    auto fr = tracker.process(f.frame);
    for (auto& o : fr.targets) report.tracker.falseFounds += o.found ? 1 : 0;
    if (base) {
      Corners bc{};
      auto b0 = Clock::now();
      if (base->detect(asMat(f.frame), bc) >= 0) ++report.baseline.falseDetections;
      if (s.timing) baseMs.push_back(msSince(b0));
    }
  }
  report.tracker.targetFreeFrames = report.baseline.targetFreeFrames = s.targetFree;

  // Smooth camera paths: the target slides into view, moves, holds still, then leaves at once.
  std::vector<double> untilFound, untilLost, jitter, trackMs, baseTrackFrames;
  int baseFoundFrames = 0, baseVisibleFrames = 0;
  for (int p = 0; p < s.paths; ++p) {
    // Without this a track from the previous path could carry over and distort the frame counts
    // until found or lost.
    tracker.reset();
    int target = p % int(targets.size());
    const Image& pic = targets[size_t(target)];
    double aspect = double(pic.height) / pic.width;
    float w = float(rng.uniform(120.0, 320.0));
    float tilt = float(rng.uniform(0.0, 40.0)), axis = float(rng.uniform(0.0, 360.0));
    float roll0 = float(rng.uniform(-40.0, 40.0));
    int bg = rng.uniform(0, 3);
    uint64_t bgSeed = ++sampleSeed;
    // Rendered once and copied for each frame, so only the target moves and the background stays
    // fixed, as with a camera at rest.
    cv::Mat back = background(bg, bgSeed, s.width, s.height);
    // The centre starts one target width outside the left or right edge: for 200 px in a 640 px
    // frame at -200 or 840.
    double ex = rng.uniform(0.0, 1.0) < 0.5 ? -w : s.width + w;
    double cxEnd = s.width * rng.uniform(0.4, 0.6), cyEnd = s.height * rng.uniform(0.4, 0.6);
    // Phase lengths in frames. The target is present in frames 0 to 59 and gone from 60 to 69, so
    // a loss can be noticed within those ten frames only.
    const int slide = 12, moving = 24, still = 24, gone = 10;
    int firstInView = -1, foundAt = -1, lostAt = -1;
    int removedAt = slide + moving + still;
    std::vector<std::vector<cv::Point2f>> stillCorners;
    double gain = rng.uniform(0.8, 1.1);
    for (int fi = 0; fi < removedAt + gone; ++fi) {
      cv::Mat img = back.clone();
      std::vector<cv::Point2f> gtc;
      bool present = fi < removedAt;
      if (present) {
        double u, v, roll = roll0;
        if (fi < slide) {
          double a = double(fi) / slide;
          // Eases in and out: halfway in time is halfway in distance, and the speed falls to zero
          // towards the end, so the slide joins the next phase without a jolt.
          double e = a * a * (3 - 2 * a);
          u = ex + (cxEnd - ex) * e;
          v = cyEnd;
        } else if (fi < slide + moving) {
          // One full turn of a figure of eight, 30 px to each side and 15 px up and down, with up
          // to 8 degrees of roll. It starts at the resting point and returns there, so the still
          // phase follows without a jump.
          double ph = double(fi - slide) / moving * 2 * CV_PI;
          u = cxEnd + 30 * std::sin(ph);
          v = cyEnd + 15 * std::sin(2 * ph);
          roll = roll0 + 8 * std::sin(ph);
        } else {
          u = cxEnd;
          v = cyEnd;
        }
        auto g = placeTarget(aspect, w, tilt, axis, roll, u, v, cam);
        gtc = g.corners;
        drawTarget(img, asMat(pic), gtc);
        // In view: at least half of the picture lies inside the frame.
        std::vector<cv::Point2f> frameBox = {{0, 0},
                                             {float(s.width), 0},
                                             {float(s.width), float(s.height)},
                                             {0, float(s.height)}},
                                 clipped;
        double visible = cv::intersectConvexConvex(gtc, frameBox, clipped);
        bool inView = visible >= 0.5 * std::abs(cv::contourArea(gtc));
        if (inView && firstInView < 0) firstInView = fi;
      }
      // One gain for the whole path, so the brightness doesn't flicker; the noise comes afterwards
      // and isn't scaled by it.
      img.convertTo(img, -1, gain, 0);
      sensorNoise(img, rng);
      Image frame = fromMat(img);
      auto c0 = Clock::now();
      auto fr = tracker.process(frame);
      double ms = msSince(c0);
      // Frames on which the tracker searched join the timings of the single-frame detections, so
      // the search figures cover both; the others count as tracking.
      if (s.timing) (fr.searched ? searchMs : trackMs).push_back(ms);
      for (auto& o : fr.targets) {
        int id = indexOf(o.target);
        // Only the moment of being found counts, so a wrong track that is held for many frames
        // adds one, not one for each frame.
        if (id != target && o.found) {
          ++wrongTotal[0];
        }
        if (id == target && o.found && foundAt < 0) foundAt = fi;
        // A loss while the target is still present is ignored here; the figure measures the
        // reaction to the removal.
        if (id == target && o.lost && lostAt < 0 && fi >= removedAt) lostAt = fi;
        // Skips the first four still frames so that the track can settle, which leaves at most the
        // 20 frames from 40 to 59.
        if (id == target && !o.lost && fi >= slide + moving + 4 && fi < removedAt) {
          std::vector<cv::Point2f> c;
          for (auto& q : o.corners) c.push_back({q.x, q.y});
          stillCorners.push_back(c);
        }
      }
      if (base && present && firstInView >= 0) {
        Corners bc{};
        ++baseVisibleFrames;
        if (base->detect(img, bc) == target) ++baseFoundFrames;
      }
      ++report.pathFrames;
    }
    if (foundAt >= 0 && firstInView >= 0) {
      // Counts inclusively: found in the first frame in view gives 1. The tracker may find the
      // target before half of it is visible, and the lower bound turns that into 1 as well. Paths
      // that were never found are left out of the median and show in pathsFound.
      untilFound.push_back(std::max(0, foundAt - firstInView) + 1);
      ++report.tracker.pathsFound;
    }
    if (lostAt >= 0) {
      untilLost.push_back(lostAt - removedAt + 1);
      ++report.tracker.pathsLost;
    }
    // Jitter is the root mean square distance of each corner from its own mean position, over the
    // still frames. A constant offset from the truth thus doesn't count, and with fewer than four
    // samples the path is left out.
    if (stillCorners.size() >= 4) {
      double sum = 0;
      int n = 0;
      for (int c = 0; c < 4; ++c) {
        cv::Point2f mean(0, 0);
        for (auto& sc : stillCorners) mean += sc[size_t(c)];
        mean *= 1.0f / float(stillCorners.size());
        for (auto& sc : stillCorners) {
          sum += std::pow(cv::norm(sc[size_t(c)] - mean), 2);
          ++n;
        }
      }
      jitter.push_back(std::sqrt(sum / n));
    }
  }
  (void)baseTrackFrames;
  // -1 means that no path was found or lost; the median's own 0 for an empty list would read as a
  // result.
  report.tracker.framesUntilFoundMedian = untilFound.empty() ? -1 : median(untilFound);
  report.tracker.framesUntilLostMedian = untilLost.empty() ? -1 : median(untilLost);
  report.tracker.jitterPx = median(jitter);
  // Without timing the lists are empty and these figures are 0.
  report.tracker.searchMsMedian = median(searchMs);
  report.tracker.searchMsP95 = percentile(searchMs, 0.95);
  report.tracker.trackMsMedian = median(trackMs);
  report.tracker.trackMsP95 = percentile(trackMs, 0.95);
  // The baseline does the same work on each frame, so its search times stand for tracking too.
  report.baseline.searchMsMedian = report.baseline.trackMsMedian = median(baseMs);
  report.baseline.searchMsP95 = report.baseline.trackMsP95 = percentile(baseMs, 0.95);
  // Replaces the rate set from the static frames alone: the paths have added to the wrong count
  // since, so their frames join the divisor. Target-free frames are in neither.
  report.tracker.wrongIdentityRate = double(wrongTotal[0]) / std::max(1, total + report.pathFrames);
  (void)baseFoundFrames;
  (void)baseVisibleFrames;
  return report;
}

std::string formatBenchReport(const BenchReport& r) {
  std::string out;
  char line[512];
  // Formats one piece into the shared buffer and appends it. A piece longer than 511 characters is
  // cut, so long output must be built from several calls.
  auto add = [&](const char* fmt, auto... args) {
    std::snprintf(line, sizeof line, fmt, args...);
    out += line;
  };
  add("synthetic set: %d static frames, %d target-free frames, %d path frames\n", r.staticFrames,
      r.tracker.targetFreeFrames, r.pathFrames);
  // The order must match the names below; without a baseline the loop stops after the first.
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
  // Both values become strings first, so one column width fits each number format, and the second
  // column can stay blank without a baseline. The parameters are double, so counts passed as int
  // are converted and need a format such as "%.0f", not "%d".
  auto row = [&](const char* name, double a, double b, const char* fmt) {
    char va[64], vb[64];
    std::snprintf(va, sizeof va, fmt, a);
    std::snprintf(vb, sizeof vb, fmt, b);
    add("%-44s %14s %14s\n", name, va, r.hasBaseline ? vb : "");
  };
  // Shares are stored as fractions from 0 to 1 and become percentages only here.
  row("recall, width >= 160 px and tilt <= 45 (%)", 100 * r.tracker.recallGoal95,
      100 * r.baseline.recallGoal95, "%.1f");
  row("recall, width 80-160 px or tilt 45-60 (%)", 100 * r.tracker.recallGoal80,
      100 * r.baseline.recallGoal80, "%.1f");
  row("recall, 80-160 px or 45-60, all five cells (%)", 100 * r.tracker.recallRegion80,
      100 * r.baseline.recallRegion80, "%.1f");
  row("wrong identity (%)", 100 * r.tracker.wrongIdentityRate, 100 * r.baseline.wrongIdentityRate, "%.2f");
  row("detections on target-free frames", r.tracker.falseDetections, r.baseline.falseDetections, "%.0f");
  // Figures that exist for the tracker alone bypass the row helper, so that no 0 appears under the
  // baseline.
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
