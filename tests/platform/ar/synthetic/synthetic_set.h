// A synthetic set of camera frames with ground truth (targets warped into backgrounds with light, blur,
// noise, compression and occlusion, target-free frames, smooth camera paths) and the measurement of a tracker
// on it, side by side with the textbook pipeline.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ar/image.h"
#include "platform/ar/target_tracker.h"

namespace sw::ar {

struct SyntheticSettings {
  int width = 640;
  int height = 480;
  // Static frames per (size bin, tilt bin) cell.
  int perCell = 30;
  int targetFree = 200;
  int paths = 10;
  uint64_t seed = 1;
  // Also run the textbook pipeline.
  bool baseline = true;
  // Measure time per frame (the real clock; tools and benchmarks only).
  bool timing = true;
};

// Size bins (target width in pixels) and tilt bins (degrees) of the report.
inline constexpr float kSizeBins[] = {40, 80, 160, 320, 600};
inline constexpr float kTiltBins[] = {0, 30, 45, 60, 70};
inline constexpr int kSizeBinCount = 4;
inline constexpr int kTiltBinCount = 4;

struct SyntheticFrame {
  Image frame;
  // Index into the target pictures, or -1 for a target-free frame.
  int target = -1;
  Corners corners{};
  float widthPx = 0;
  float tiltDeg = 0;
  // The whole target lies inside the frame.
  bool inView = false;
};

// How a target is seen: which picture (an index into the target pictures, -1 for a target-free frame), how
// wide in pixels, tilted by tiltDeg about an axis in the picture's plane at tiltAxisDeg, rolled by rollDeg,
// its centre near (u, v) of the frame.
struct TargetView {
  int target = -1;
  float widthPx = 0;
  float tiltDeg = 0;
  float tiltAxisDeg = 0;
  float rollDeg = 0;
  float u = 0;
  float v = 0;
};

// What the target is seen against: a background kind (0 wall pattern, 1 plain room, 2 room with pictures
// that are not targets), the seed of the background and the disturbances, the frame's size, and whether the
// set's disturbances (occlusion, light, blur, noise, compression) are applied.
struct FrameScenery {
  int background = 0;
  uint64_t seed = 0;
  int width = 640;
  int height = 480;
  bool disturb = true;
};

// Renders one frame of the set: the target placed as the view says, in the scenery.
SyntheticFrame renderSyntheticFrame(const std::vector<Image>& targets, const TargetView& view,
                                    const FrameScenery& scenery);

struct PipelineFigures {
  // Recall and wrong-identity rate per [size][tilt] bin (static frames, one frame each).
  double recall[kSizeBinCount][kTiltBinCount] = {};
  int samples[kSizeBinCount][kTiltBinCount] = {};
  double wrongIdentity[kSizeBinCount][kTiltBinCount] = {};
  double recallGoal95 = 0;    // width >= 160 px and tilt <= 45
  double recallGoal80 = 0;    // width 80..160 px or tilt 45..60, the small and steep cell left out
  double recallRegion80 = 0;  // width >= 80 px and tilt <= 60, and width 80..160 px or tilt 45..60
  double wrongIdentityRate = 0;
  int falseDetections = 0;  // single-frame detections on target-free frames
  int falseFounds = 0;      // found reports on target-free frames, run as a sequence
  int targetFreeFrames = 0;
  double cornerErrorMedian = 0;
  double cornerShareUnder5 = 0;
  double rotationErrorMedianDeg = 0;
  double translationErrorMedian = 0;  // relative to the distance
  double jitterPx = 0;
  double framesUntilFoundMedian = -1;
  double framesUntilLostMedian = -1;
  int pathsFound = 0;
  int pathsLost = 0;
  double searchMsMedian = 0, searchMsP95 = 0;
  double trackMsMedian = 0, trackMsP95 = 0;
  double prepareMs = 0;
};

struct BenchReport {
  PipelineFigures tracker;
  PipelineFigures baseline;
  bool hasBaseline = false;
  int staticFrames = 0;
  int pathFrames = 0;
};

BenchReport runSyntheticBench(const SyntheticSettings& settings, const std::vector<Image>& targets);
std::string formatBenchReport(const BenchReport& report);

}  // namespace sw::ar
