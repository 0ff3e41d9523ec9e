// How well an image tracker can find a target picture: strong corners, how evenly they cover the picture, and
// how unlike one another their neighbourhoods are (a repeating pattern matches itself everywhere).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sw::content {

// Grey levels 0..255, row 0 at the top.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// RGBA8 to grey (Rec. 601 weights), scaled down by whole-pixel averaging so that its longer side is at most
// `maxSide` (trackers match at about this size).
GreyImage toGrey(int width, int height, const std::vector<uint8_t>& rgba, int maxSide = 480);

struct TargetQuality {
  // Corners whose Shi-Tomasi response passes kCornerResponse, after 7x7 non-maximum suppression.
  int corners = 0;
  // Share of the cells of an 8x8 grid over the picture that hold at least two corners.
  double spread = 0;
  // Share of sampled corner neighbourhoods that match no other corner's neighbourhood (normalised
  // cross-correlation below kSimilarPatch).
  double uniqueness = 0;
};

// A corner's smaller structure-tensor eigenvalue, in squared grey levels per pixel, averaged over 5x5.
inline constexpr double kCornerResponse = 600.0;
inline constexpr double kSimilarPatch = 0.92;

// Minimums that every target of the pack must reach. A feature tracker estimating a pose from a hand-held
// picture wants a few hundred distinct features (it keeps working with half of them occluded or blurred),
// spread over most of the picture (a child's fingers cover a corner of it), and few look-alike neighbourhoods
// (each wrong match is an outlier the pose estimate has to reject).
struct QualityThresholds {
  int minCorners = 300;
  double minSpread = 0.7;
  double minUniqueness = 0.8;
};

TargetQuality measureTarget(const GreyImage& image);
// The failures of `q` against the thresholds, one text each; empty when it passes.
std::vector<std::string> qualityFailures(const TargetQuality& q, const QualityThresholds& t = {});
// Mean absolute grey difference (0..255) of two pictures brought to 32x32; two different targets should
// differ clearly, or the tracker confuses them.
double pictureDistance(const GreyImage& a, const GreyImage& b);
inline constexpr double kMinTargetDistance = 12.0;

}  // namespace sw::content
