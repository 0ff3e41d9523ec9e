// The prepared form of an image target (OpenCV types; private to the tracking layer).
#pragma once
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <vector>

namespace sw::ar {

// Reference pictures are resized so that their longer side has this many pixels.
constexpr int kReferenceSide = 480;

struct TargetModel {
  // Reference picture (gray) and its pyramid, each level 1/sqrt(2) the size of the one before.
  std::vector<cv::Mat> levels;
  std::vector<double> levelScale;  // level pixels per reference pixel
  // Corners to follow by optical flow, per level, in reference pixels.
  std::vector<std::vector<cv::Point2f>> flowPoints;
  // Features of every prepared scale, in reference pixels; one row of descriptors per point.
  std::vector<cv::Point2f> points;
  cv::Mat descriptors;
  // Reference picture size in pixels.
  cv::Size size() const { return levels.empty() ? cv::Size() : levels[0].size(); }
};

// Builds the pyramid and the flow points from a reference picture.
void buildLevels(TargetModel& model, const cv::Mat& reference);
// Detects well-spread features on every prepared scale.
void buildFeatures(TargetModel& model);

// Keeps the strongest keypoints per grid cell so that they cover the picture; at most maxTotal.
std::vector<cv::KeyPoint> spreadKeypoints(std::vector<cv::KeyPoint> keypoints, cv::Size size, int cell,
                                          int perCell, int maxTotal);

}  // namespace sw::ar
