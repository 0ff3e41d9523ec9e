/*
 * Turns a gray reference picture into data to track against: a pyramid with corners for optical
 * flow, and ORB descriptors of the picture at many sizes and tilts. buildLevels has to run first,
 * because buildFeatures reads the full-size picture from level 0. Detection works on resized or
 * warped copies, but positions are mapped back to reference pixels before they are stored, so all
 * views share one coordinate system. spreadKeypoints thins the detections of each view to its
 * budget.
 */
#include "platform/ar/target_model.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace sw::ar {

namespace {

// Feature scales, relative to the reference picture, and the feature budget of each.
struct ScaleBudget {
  double scale;
  int features;
};
constexpr ScaleBudget kScales[] = {{1.0, 260},  {0.75, 220}, {0.56, 180}, {0.42, 140},
                                   {0.32, 110}, {0.24, 80},  {0.18, 60}};

// Inclusive limit: upright scales from 0.42 down and tilt views from 0.45 down get a second,
// blurred pass.
constexpr double kBlurredBelow = 0.45;

struct TiltView {
  double scale;
  double squeeze;
  int features;
};
// Each view is made in four directions, so its budget counts four times. With the upright scales
// and the half-budget blurred passes, a model holds at most 3025 features.
constexpr TiltView kTiltViews[] = {{0.6, 0.55, 90}, {0.33, 0.55, 60}, {0.8, 0.7, 70},
                                   {0.45, 0.7, 50}, {0.28, 0.75, 40}, {0.22, 0.55, 40}};

}  // namespace

std::vector<cv::KeyPoint> spreadKeypoints(std::vector<cv::KeyPoint> keypoints, cv::Size size, int cell,
                                          int perCell, int maxTotal) {
  // Strongest first, so the pass below fills each cell with its best points and the total limit
  // cuts off the weakest.
  std::sort(keypoints.begin(), keypoints.end(),
            [](const cv::KeyPoint& a, const cv::KeyPoint& b) { return a.response > b.response; });
  int cols = std::max(1, (size.width + cell - 1) / cell), rows = std::max(1, (size.height + cell - 1) / cell);
  std::vector<int> used(size_t(cols) * size_t(rows), 0);
  std::vector<cv::KeyPoint> kept, spare;
  kept.reserve(size_t(maxTotal));
  for (auto& k : keypoints) {
    int cx = std::clamp(int(k.pt.x) / cell, 0, cols - 1), cy = std::clamp(int(k.pt.y) / cell, 0, rows - 1);
    int& n = used[size_t(cy) * size_t(cols) + size_t(cx)];
    if (n < perCell) {
      ++n;
      kept.push_back(k);
      if (int(kept.size()) >= maxTotal) break;
    }
  }
  return kept;
}

void buildLevels(TargetModel& model, const cv::Mat& reference) {
  model.levels.clear();
  model.levelScale.clear();
  model.flowPoints.clear();
  cv::Mat level = reference;
  double scale = 1.0;
  while (true) {
    // Stored before the size test, so even a tiny picture gets one level. A shorter side of 384
    // gives 384, 272, 192, 136, 96, 68, 48 and 34. Level 0 shares its pixels with the caller's
    // matrix, so later changes there would reach the model.
    model.levels.push_back(level);
    model.levelScale.push_back(scale);
    std::vector<cv::Point2f> corners;
    cv::goodFeaturesToTrack(level, corners, 60, 0.01, std::max(4.0, std::min(level.cols, level.rows) / 14.0),
                            cv::noArray(), 5);
    for (auto& c : corners) c *= float(1.0 / scale);
    model.flowPoints.push_back(std::move(corners));
    if (std::min(level.cols, level.rows) < 48) break;
    scale /= std::sqrt(2.0);
    // Resizing from the reference each time keeps rounding and smoothing from building up over the
    // levels.
    cv::Mat next;
    cv::resize(reference, next,
               cv::Size(std::max(1, int(std::lround(reference.cols * scale))),
                        std::max(1, int(std::lround(reference.rows * scale)))),
               0, 0, cv::INTER_AREA);
    level = next;
  }
}

void buildFeatures(TargetModel& model) {
  const cv::Mat& ref = model.levels[0];
  auto orb = cv::ORB::create(1, 1.2f, 1, 15, 0, 2, cv::ORB::HARRIS_SCORE, 31, 12);
  model.points.clear();
  std::vector<cv::Mat> rows;
  for (const auto& sb : kScales) {
    cv::Mat img;
    if (sb.scale == 1.0)
      img = ref;
    else
      cv::resize(ref, img, cv::Size(), sb.scale, sb.scale, cv::INTER_AREA);
    if (std::min(img.cols, img.rows) < 40) continue;
    orb->setMaxFeatures(sb.features * 4);
    std::vector<cv::KeyPoint> kps;
    orb->detect(img, kps);
    // For 384x480 and 260 features the cell is 37 px: 11 by 13 cells with room for 429 points, so
    // the budget can be met even if some cells stay empty.
    int cell = std::max(12, int(std::sqrt(double(img.cols) * img.rows / sb.features) * 1.4));
    kps = spreadKeypoints(std::move(kps), img.size(), cell, 3, sb.features);
    cv::Mat desc;
    // compute removes keypoints it cannot describe, so points are read only afterwards to stay in
    // step with the descriptor rows.
    orb->compute(img, kps, desc);
    for (int i = 0; i < int(kps.size()); ++i) {
      model.points.push_back(kps[size_t(i)].pt * float(1.0 / sb.scale));
      rows.push_back(desc.row(i));
    }
    // Small pictures in a camera frame are soft: describe the small scales once more as a blurred camera sees
    // them.
    if (sb.scale <= kBlurredBelow) {
      cv::Mat soft;
      cv::GaussianBlur(img, soft, cv::Size(0, 0), 1.2);
      std::vector<cv::KeyPoint> skps;
      orb->setMaxFeatures(sb.features * 3);
      orb->detect(soft, skps);
      skps = spreadKeypoints(std::move(skps), soft.size(), cell, 2, sb.features / 2);
      cv::Mat sdesc;
      orb->compute(soft, skps, sdesc);
      for (int i = 0; i < int(skps.size()); ++i) {
        model.points.push_back(skps[size_t(i)].pt * float(1.0 / sb.scale));
        rows.push_back(sdesc.row(i));
      }
    }
  }
  // Foreshortened views, as the picture looks when tilted by about 55 degrees in four directions: ORB is not
  // invariant to tilt, so these features carry recognition at steep angles.
  for (const auto& tv : kTiltViews) {
    for (double dirDeg : {0.0, 45.0, 90.0, 135.0}) {
      double th = dirDeg * CV_PI / 180.0, c = std::cos(th), sn = std::sin(th);
      cv::Matx22d rot(c, -sn, sn, c), squeeze(tv.squeeze, 0, 0, 1);
      // Shrinks along the direction but not across it, then scales the whole: at 0 degrees with
      // scale 0.6 and squeeze 0.55, x is multiplied by 0.33 and y by 0.6.
      cv::Matx22d a = rot * squeeze * rot.t() * tv.scale;
      // Place the warped picture with a margin so that nothing falls outside.
      std::vector<cv::Point2d> box = {
          {0, 0}, {double(ref.cols), 0}, {double(ref.cols), double(ref.rows)}, {0, double(ref.rows)}};
      double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
      for (auto& b : box) {
        cv::Vec2d q = a * cv::Vec2d(b.x, b.y);
        minX = std::min(minX, q[0]);
        minY = std::min(minY, q[1]);
        maxX = std::max(maxX, q[0]);
        maxY = std::max(maxY, q[1]);
      }
      // The shift moves the smallest coordinates to 0. At 45 degrees the first view of a 384x480
      // picture would otherwise start at x = -64.8.
      cv::Mat m = (cv::Mat_<double>(2, 3) << a(0, 0), a(0, 1), -minX, a(1, 0), a(1, 1), -minY);
      cv::Size sz(int(std::ceil(maxX - minX)), int(std::ceil(maxY - minY)));
      cv::Mat img, mask;
      cv::Mat blurred;
      // warpAffine does not average over the area it shrinks, so fine detail is smoothed away
      // first, more strongly for smaller and steeper views.
      cv::GaussianBlur(ref, blurred, cv::Size(0, 0), 0.6 / tv.scale / tv.squeeze);
      cv::warpAffine(blurred, img, m, sz, cv::INTER_AREA, cv::BORDER_CONSTANT, 0);
      cv::warpAffine(cv::Mat(ref.size(), CV_8U, cv::Scalar(255)), mask, m, sz, cv::INTER_NEAREST,
                     cv::BORDER_CONSTANT, 0);
      // Pulls the mask in by three pixels so that the edge between picture and black fill is not
      // detected as corners.
      cv::erode(mask, mask, cv::Mat(), cv::Point(-1, -1), 3);
      cv::Mat inv;
      cv::invertAffineTransform(m, inv);
      auto describe = [&](const cv::Mat& view, int budget) {
        orb->setMaxFeatures(budget * 4);
        std::vector<cv::KeyPoint> kps;
        orb->detect(view, kps, mask);
        int cell = std::max(12, int(std::sqrt(double(sz.width) * sz.height / budget) * 1.2));
        kps = spreadKeypoints(std::move(kps), sz, cell, 3, budget);
        cv::Mat desc;
        orb->compute(view, kps, desc);
        for (int i = 0; i < int(kps.size()); ++i) {
          cv::Point2f p = kps[size_t(i)].pt;
          model.points.push_back(cv::Point2f(
              float(inv.at<double>(0, 0) * p.x + inv.at<double>(0, 1) * p.y + inv.at<double>(0, 2)),
              float(inv.at<double>(1, 0) * p.x + inv.at<double>(1, 1) * p.y + inv.at<double>(1, 2))));
          rows.push_back(desc.row(i));
        }
      };
      describe(img, tv.features);
      if (tv.scale <= kBlurredBelow) {
        cv::Mat soft;
        cv::GaussianBlur(img, soft, cv::Size(0, 0), 1.2);
        describe(soft, tv.features / 2);
      }
    }
  }
  // Rows and points were added in the same order, so descriptor row i belongs to point i.
  if (!rows.empty()) cv::vconcat(rows, model.descriptors);
}

}  // namespace sw::ar
