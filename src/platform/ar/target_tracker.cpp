#include "platform/ar/target_tracker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "platform/ar/cv_image.h"
#include "platform/ar/target_model.h"
#include "platform/engine/log.h"

namespace sw::ar {

namespace {

constexpr int kFlowWindow = 15;
constexpr int kFlowLevels = 3;
// Forward-backward disagreement (pixels) beyond which a followed point is dropped.
constexpr float kFlowBackError = 1.0f;
// Cell size (pixels) of the grid that spreads the frame's features, and the features kept per cell: a small
// picture covers few cells, so each cell must be allowed enough of them.
constexpr int kFrameCell = 24;
constexpr int kFramePerCell = 8;
// Iterations of the fallback fits on few matches; a wrong target's random votes cost the full count.
constexpr int kRansacIterations = 800;
constexpr int kAffineIterations = 500;

std::vector<cv::Point2f> refCorners(const TargetModel& m) {
  float w = float(m.size().width), h = float(m.size().height);
  return {{0, 0}, {w, 0}, {w, h}, {0, h}};
}

Corners toCorners(const std::vector<cv::Point2f>& p) {
  Corners c;
  for (int i = 0; i < 4; ++i) c[size_t(i)] = {p[size_t(i)].x, p[size_t(i)].y};
  return c;
}

std::vector<cv::Point2f> project(const std::vector<cv::Point2f>& pts, const cv::Mat& h) {
  std::vector<cv::Point2f> out;
  if (!pts.empty()) cv::perspectiveTransform(pts, out, h);
  return out;
}

double cross(cv::Point2f o, cv::Point2f a, cv::Point2f b) {
  return double(a.x - o.x) * (b.y - o.y) - double(a.y - o.y) * (b.x - o.x);
}

// A homography that maps the reference onto a plausible view of a flat picture: convex, not mirrored, not
// degenerate, not absurdly large.
bool plausible(const cv::Mat& h, const TargetModel& m, cv::Size frame) {
  if (h.empty()) return false;
  auto c = project(refCorners(m), h);
  for (int i = 0; i < 4; ++i) {
    double z = cross(c[size_t(i)], c[size_t((i + 1) % 4)], c[size_t((i + 2) % 4)]);
    if (!(z > 0)) return false;
  }
  double minSide = 1e9, maxSide = 0;
  for (int i = 0; i < 4; ++i) {
    double s = cv::norm(c[size_t(i)] - c[size_t((i + 1) % 4)]);
    minSide = std::min(minSide, s);
    maxSide = std::max(maxSide, s);
  }
  double area = std::abs(cv::contourArea(c));
  double frameArea = double(frame.width) * frame.height;
  if (minSide < 8 || area < 150 || area > 6 * frameArea || maxSide > 12 * minSide) return false;
  // The picture's aspect seen through a tilt stays within reason.
  double a = m.size().height / double(m.size().width);
  double wTop = cv::norm(c[1] - c[0]), wBot = cv::norm(c[2] - c[3]);
  double hL = cv::norm(c[3] - c[0]), hR = cv::norm(c[2] - c[1]);
  double seen = (hL + hR) / (wTop + wBot);
  if (seen > a * 5 || seen < a / 5) return false;
  if (std::max(wTop, wBot) > 6 * std::min(wTop, wBot) || std::max(hL, hR) > 6 * std::min(hL, hR))
    return false;
  return true;
}

// Masked normalised cross-correlation of two same-size 8-bit pictures.
double correlation(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask) {
  cv::Scalar ma, sa, mb, sb;
  cv::meanStdDev(a, ma, sa, mask);
  cv::meanStdDev(b, mb, sb, mask);
  if (sa[0] < 1e-3 || sb[0] < 1e-3) return 0;
  double n = mask.empty() ? double(a.total()) : double(cv::countNonZero(mask));
  if (n < 16) return 0;
  double dot;
  if (mask.empty()) {
    dot = a.dot(b);
  } else {
    cv::Mat am, bm;
    cv::bitwise_and(a, mask, am);
    cv::bitwise_and(b, mask, bm);
    dot = am.dot(bm);
  }
  return (dot / n - ma[0] * mb[0]) / (sa[0] * sb[0]);
}

int levelFor(const TargetModel& m, const cv::Mat& h) {
  auto c = project(refCorners(m), h);
  double seen = 0.5 * (cv::norm(c[1] - c[0]) + cv::norm(c[2] - c[3]));
  double want = seen / m.size().width;
  int best = 0;
  double bestErr = 1e9;
  for (size_t i = 0; i < m.levelScale.size(); ++i) {
    // The level about the size of the picture in the frame, a little smaller rather than larger.
    double err = std::abs(std::log(m.levelScale[i] / (want * 0.9)));
    if (err < bestErr) {
      bestErr = err;
      best = int(i);
    }
  }
  return best;
}

cv::Mat scaling(double s) { return (cv::Mat_<double>(3, 3) << s, 0, 0, 0, s, 0, 0, 0, 1); }

// Nearest neighbours of binary descriptors by multi-probe locality-sensitive hashing: each table keys a
// descriptor by a fixed sample of its bits; a query looks in its own bucket and in those one bit away, then
// ranks the candidates by their true Hamming distance.
class HammingIndex {
 public:
  static constexpr int kTables = 7;
  static constexpr int kBits = 14;

  void build(const cv::Mat& desc) {
    rows_ = desc.rows;
    data_.assign(size_t(rows_) * 4, 0);
    for (int r = 0; r < rows_; ++r) std::memcpy(&data_[size_t(r) * 4], desc.ptr(r), 32);
    // Key bits are drawn from the bits that split the descriptors most evenly, so that buckets stay small.
    std::vector<std::pair<double, int>> balance;
    for (int b = 0; b < 256; ++b) {
      int ones = 0;
      for (int r = 0; r < rows_; ++r) ones += int((data_[size_t(r) * 4 + size_t(b >> 6)] >> (b & 63)) & 1u);
      balance.push_back({std::abs(double(ones) / std::max(1, rows_) - 0.5), b});
    }
    std::sort(balance.begin(), balance.end());
    cv::RNG rng(0x5EED);
    for (int t = 0; t < kTables; ++t) {
      std::vector<int> pool;
      for (int i = 0; i < 160; ++i) pool.push_back(balance[size_t(i)].second);
      for (int b = 0; b < kBits; ++b) {
        int pick = rng.uniform(0, int(pool.size()));
        bits_[t][b] = pool[size_t(pick)];
        pool.erase(pool.begin() + pick);
      }
      auto& start = start_[t];
      auto& items = items_[t];
      start.assign((1u << kBits) + 1, 0);
      std::vector<uint32_t> keys(static_cast<size_t>(rows_));
      for (int r = 0; r < rows_; ++r) {
        keys[size_t(r)] = key(t, &data_[size_t(r) * 4]);
        ++start[keys[size_t(r)] + 1];
      }
      for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
      items.assign(size_t(rows_), 0);
      std::vector<uint32_t> fill(start.begin(), start.end() - 1);
      for (int r = 0; r < rows_; ++r) items[fill[keys[size_t(r)]]++] = uint32_t(r);
    }
    stamp_.assign(size_t(rows_), 0);
    epoch_ = 0;
  }

  // Up to three nearest rows, nearest first.
  int nearest3(const uint8_t* query, cv::DMatch out[3], int queryIdx) {
    uint64_t q[4];
    std::memcpy(q, query, 32);
    if (++epoch_ == 0) {
      std::fill(stamp_.begin(), stamp_.end(), 0);
      epoch_ = 1;
    }
    int n = 0;
    auto consider = [&](uint32_t r) {
      if (stamp_[r] == epoch_) return;
      stamp_[r] = epoch_;
      const uint64_t* d = &data_[size_t(r) * 4];
      int dist = __builtin_popcountll(q[0] ^ d[0]) + __builtin_popcountll(q[1] ^ d[1]) +
                 __builtin_popcountll(q[2] ^ d[2]) + __builtin_popcountll(q[3] ^ d[3]);
      if (n < 3 || dist < out[n - 1].distance) {
        int i = n < 3 ? n++ : 2;
        while (i > 0 && out[i - 1].distance > float(dist)) {
          out[i] = out[i - 1];
          --i;
        }
        out[i] = cv::DMatch(queryIdx, int(r), float(dist));
      }
    };
    for (int t = 0; t < kTables; ++t) {
      uint32_t k = key(t, q);
      for (int flip = -1; flip < kBits; ++flip) {
        uint32_t kk = flip < 0 ? k : (k ^ (1u << flip));
        for (uint32_t i = start_[t][kk]; i < start_[t][kk + 1]; ++i) consider(items_[t][i]);
      }
    }
    return n;
  }

  bool empty() const { return rows_ == 0; }

 private:
  uint32_t key(int t, const uint64_t* d) const {
    uint32_t k = 0;
    for (int b = 0; b < kBits; ++b) k |= uint32_t((d[bits_[t][b] >> 6] >> (bits_[t][b] & 63)) & 1u) << b;
    return k;
  }

  int rows_ = 0;
  std::vector<uint64_t> data_;
  int bits_[kTables][kBits] = {};
  std::vector<uint32_t> start_[kTables];
  std::vector<uint32_t> items_[kTables];
  std::vector<uint32_t> stamp_;
  uint32_t epoch_ = 0;
};

}  // namespace

struct TargetTracker::Impl {
  struct Slot {
    ImageTargetPtr target;
    int firstRow = 0;
  };
  struct Track {
    ImageTargetPtr target;
    cv::Mat h;  // reference -> frame
    bool reported = false;
    int misses = 0;
    bool okThisFrame = false;
    bool weak = false;
    std::vector<cv::Point2f> filtered, velocity;
    Corners corners{};
    Mat4 pose;
    int support = 0;
    double correlation = 0;
  };

  explicit Impl(const TrackerSettings& s) : settings(s) {
    // Four levels a factor 1.3 apart, the first the frame enlarged 1.3 times: a small picture yields more
    // features there, and the largest pictures are still matched on the smallest level (0.59).
    orb = cv::ORB::create(s.frameFeatures * 3, 1.3f, 4, 15, 1, 2, cv::ORB::HARRIS_SCORE, 31, 12);
  }

  void rebuildIndex() {
    std::vector<cv::Mat> rows;
    rowSlot.clear();
    int row = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
      slots[i].firstRow = row;
      const auto& d = slots[i].target->model().descriptors;
      rows.push_back(d);
      rowSlot.insert(rowSlot.end(), size_t(d.rows), int(i));
      row += d.rows;
    }
    if (rows.empty())
      index.release();
    else
      cv::vconcat(rows, index);
    hashIndex.build(index);
  }

  CameraIntrinsics cameraFor(cv::Size s) const {
    if (settings.camera.width == s.width && settings.camera.height == s.height) return settings.camera;
    return settings.camera.resized(s.width, s.height);
  }

  // Aligns the frame with the reference around an estimated homography; refines it in place. Returns false
  // when the frame does not look like the target there.
  bool refine(const cv::Mat& frame, const TargetModel& m, cv::Mat& h, double& corr, int& support) {
    int li = levelFor(m, h);
    const cv::Mat& level = m.levels[size_t(li)];
    double s = m.levelScale[size_t(li)];
    cv::Mat hl = h * scaling(1.0 / s);  // level -> frame
    cv::Mat warped;
    cv::warpPerspective(frame, warped, hl, level.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                        cv::BORDER_CONSTANT, 0);
    cv::Mat mask;
    auto fc = project(refCorners(m), h);
    bool inside = std::all_of(fc.begin(), fc.end(), [&](cv::Point2f p) {
      return p.x >= 0 && p.y >= 0 && p.x <= frame.cols - 1 && p.y <= frame.rows - 1;
    });
    if (!inside) {
      cv::Mat ones(frame.size(), CV_8U, cv::Scalar(255));
      cv::warpPerspective(ones, mask, hl, level.size(), cv::INTER_NEAREST | cv::WARP_INVERSE_MAP,
                          cv::BORDER_CONSTANT, 0);
      if (cv::countNonZero(mask) < int(level.total() / 5)) return false;
    }
    corr = correlation(level, warped, mask);
    if (corr < settings.minCorrelation) return false;
    // Match the frame's light to the reference so that optical flow compares like with like.
    cv::Scalar ma, sa, mb, sb;
    cv::meanStdDev(level, ma, sa, mask);
    cv::meanStdDev(warped, mb, sb, mask);
    double g = sb[0] > 1e-3 ? sa[0] / sb[0] : 1.0;
    cv::Mat norm;
    warped.convertTo(norm, CV_8U, g, ma[0] - g * mb[0]);
    if (!mask.empty()) level.copyTo(norm, mask == 0);

    std::vector<cv::Point2f> pts;
    for (auto p : m.flowPoints[size_t(li)]) pts.push_back(p * float(s));
    if (pts.size() < 8) return true;
    // One pass suffices here: both pictures are already aligned to within a few pixels, and the robust fit
    // below drops the points that went astray.
    std::vector<cv::Point2f> fwd;
    std::vector<uchar> st1;
    std::vector<float> err;
    cv::Size win(kFlowWindow, kFlowWindow);
    auto crit = cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 0.02);
    cv::calcOpticalFlowPyrLK(level, norm, pts, fwd, st1, err, win, 1, crit);
    std::vector<cv::Point2f> src, dst;
    for (size_t i = 0; i < pts.size(); ++i) {
      if (!st1[i] || cv::norm(fwd[i] - pts[i]) > 8) continue;
      if (!mask.empty()) {
        cv::Point q(cvRound(fwd[i].x), cvRound(fwd[i].y));
        if (q.x < 0 || q.y < 0 || q.x >= mask.cols || q.y >= mask.rows || !mask.at<uchar>(q)) continue;
      }
      src.push_back(pts[i]);
      dst.push_back(fwd[i]);
    }
    support = int(src.size());
    if (src.size() < 8) return true;
    auto frameDst = project(dst, hl);
    cv::Mat hn = cv::findHomography(src, frameDst, cv::RANSAC, 1.5, cv::noArray(), 200, 0.995);
    if (hn.empty()) return true;
    cv::Mat refined = hn * scaling(s);
    if (plausible(refined, m, frame.size())) h = refined;
    return true;
  }

  // Searches the frame for every target not in skip; verified detections, best first.
  std::vector<Detection> search(const cv::Mat& gray, const std::vector<int>& skip, int wanted,
                                std::vector<cv::Mat>* homographies) {
    std::vector<Detection> out;
    if (slots.empty() || index.empty()) return out;
    std::vector<cv::KeyPoint> kps;
    orb->detect(gray, kps);
    kps = spreadKeypoints(std::move(kps), gray.size(), kFrameCell, kFramePerCell, settings.frameFeatures);
    if (kps.size() < 8) return out;
    cv::Mat desc;
    orb->compute(gray, kps, desc);
    if (desc.empty()) return out;
    std::vector<std::vector<cv::DMatch>> knn(size_t(desc.rows));
    for (int qi = 0; qi < desc.rows; ++qi) {
      cv::DMatch best[3];
      int n = hashIndex.nearest3(desc.ptr(qi), best, qi);
      knn[size_t(qi)].assign(best, best + n);
    }

    struct Vote {
      int query;
      int row;
      float quality;
    };
    std::vector<std::vector<Vote>> votes(slots.size());
    for (auto& list : knn) {
      if (list.empty()) continue;
      const auto& best = list[0];
      if (best.distance > 80) continue;
      int slot = rowSlot[size_t(best.trainIdx)];
      const auto& pts = slots[size_t(slot)].target->model().points;
      cv::Point2f bp = pts[size_t(best.trainIdx - slots[size_t(slot)].firstRow)];
      // The second neighbour must be another feature: the same spot of the same target at another scale does
      // not count against the match.
      float second = -1;
      for (size_t j = 1; j < list.size(); ++j) {
        int s2 = rowSlot[size_t(list[j].trainIdx)];
        if (s2 == slot) {
          cv::Point2f p2 =
              slots[size_t(s2)].target->model().points[size_t(list[j].trainIdx - slots[size_t(s2)].firstRow)];
          if (cv::norm(p2 - bp) < 12) continue;
        }
        second = list[j].distance;
        break;
      }
      float quality;
      if (second < 0) {
        if (best.distance > 45) continue;
        quality = 0.5f;
      } else {
        quality = best.distance / std::max(1.0f, second);
        if (quality > std::max(settings.ratio, settings.looseRatio)) continue;
      }
      votes[size_t(slot)].push_back({best.queryIdx, best.trainIdx, quality});
    }
    std::vector<int> order;
    for (size_t i = 0; i < slots.size(); ++i) {
      // Only matches that pass the strict ratio count as votes; the loose ones join the fit of a voted
      // target.
      auto strict = std::count_if(votes[i].begin(), votes[i].end(),
                                  [&](const Vote& v) { return v.quality <= settings.ratio; });
      if (int(strict) < settings.minVotes) continue;
      if (std::find(skip.begin(), skip.end(), slots[i].target->runtimeId()) != skip.end()) continue;
      order.push_back(int(i));
    }
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return votes[size_t(a)].size() > votes[size_t(b)].size(); });
    if (order.size() > 6) order.resize(6);
    for (int si : order) {
      auto& v = votes[size_t(si)];
      std::sort(v.begin(), v.end(), [](const Vote& a, const Vote& b) { return a.quality < b.quality; });
      const auto& model = slots[size_t(si)].target->model();
      std::vector<cv::Point2f> src, dst;
      for (auto& vote : v) {
        src.push_back(model.points[size_t(vote.row - slots[size_t(si)].firstRow)]);
        dst.push_back(kps[size_t(vote.query)].pt);
      }
      cv::Mat inl;
      cv::Mat h;
      try {
        h = cv::findHomography(src, dst, cv::RHO, 4.0, inl, 1000, 0.995);
        // PROSAC (RHO, matches sorted best first) gives up on small sets with many outliers; plain RANSAC
        // still finds those.
        if (h.empty() && src.size() < 60)
          h = cv::findHomography(src, dst, cv::RANSAC, 4.0, inl, kRansacIterations, 0.995);
      } catch (const cv::Exception&) {
        h.release();
      }
      int inliers = h.empty() || inl.empty() ? 0 : cv::countNonZero(inl);
      // Few matches on a small picture pin a perspective badly; an affine fit is steadier there, and the
      // alignment below restores the perspective.
      if (inliers < 20 && (h.empty() || !plausible(h, model, gray.size()))) {
        cv::Mat ainl;
        cv::Mat a = cv::estimateAffine2D(src, dst, ainl, cv::RANSAC, 4.0, kAffineIterations, 0.995);
        if (!a.empty() && cv::countNonZero(ainl) >= settings.minInliers) {
          h = cv::Mat::eye(3, 3, CV_64F);
          a.copyTo(h.rowRange(0, 2));
          inliers = cv::countNonZero(ainl);
        }
      }
      if (h.empty()) continue;
      if (inliers < settings.minInliers || !plausible(h, model, gray.size())) continue;
      double corr = 0;
      int support = 0;
      if (!refine(gray, model, h, corr, support)) continue;
      if (!plausible(h, model, gray.size())) continue;
      // A picture already claimed by a better detection is not a second target.
      auto c = project(refCorners(model), h);
      cv::Point2f centre = (c[0] + c[1] + c[2] + c[3]) * 0.25f;
      bool overlaps = false;
      for (auto& o : out) {
        std::vector<cv::Point2f> q;
        for (auto& p : o.corners) q.push_back({p.x, p.y});
        if (cv::pointPolygonTest(q, centre, false) >= 0) overlaps = true;
      }
      if (overlaps) continue;
      Detection d;
      d.target = slots[size_t(si)].target;
      d.corners = toCorners(c);
      d.inliers = inliers;
      d.correlation = corr;
      out.push_back(d);
      if (homographies) homographies->push_back(h);
    }
    // The pictures nearest the middle of the frame are the ones held up to the camera.
    std::vector<size_t> rank(out.size());
    for (size_t i = 0; i < rank.size(); ++i) rank[i] = i;
    auto off = [&](const Detection& d) {
      Vec2 c{};
      for (auto& p : d.corners) c = c + p * 0.25f;
      return (c - Vec2{gray.cols * 0.5f, gray.rows * 0.5f}).length();
    };
    std::stable_sort(rank.begin(), rank.end(), [&](size_t a, size_t b) { return off(out[a]) < off(out[b]); });
    std::vector<Detection> sorted;
    std::vector<cv::Mat> sortedH;
    for (size_t i = 0; i < rank.size() && int(sorted.size()) < wanted; ++i) {
      sorted.push_back(out[rank[i]]);
      if (homographies) sortedH.push_back((*homographies)[rank[i]]);
    }
    if (homographies) *homographies = std::move(sortedH);
    return sorted;
  }

  // Follows a track from the previous frame by optical flow, then aligns it to the reference.
  bool follow(Track& t, const std::vector<cv::Mat>& prevPyr, const std::vector<cv::Mat>& curPyr,
              const cv::Mat& gray) {
    const auto& m = t.target->model();
    int li = levelFor(m, t.h);
    std::vector<cv::Point2f> ref = m.flowPoints[size_t(li)];
    auto prev = project(ref, t.h);
    std::vector<cv::Point2f> keepRef, keepPrev;
    for (size_t i = 0; i < prev.size(); ++i) {
      if (prev[i].x < 2 || prev[i].y < 2 || prev[i].x > gray.cols - 3 || prev[i].y > gray.rows - 3) continue;
      keepRef.push_back(ref[i]);
      keepPrev.push_back(prev[i]);
    }
    if (keepPrev.size() < 8) return false;
    std::vector<cv::Point2f> cur, back;
    std::vector<uchar> st1, st2;
    std::vector<float> err;
    cv::Size win(kFlowWindow, kFlowWindow);
    auto crit = cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.03);
    cv::calcOpticalFlowPyrLK(prevPyr, curPyr, keepPrev, cur, st1, err, win, kFlowLevels, crit);
    back = keepPrev;
    cv::calcOpticalFlowPyrLK(curPyr, prevPyr, cur, back, st2, err, win, kFlowLevels, crit,
                             cv::OPTFLOW_USE_INITIAL_FLOW);
    std::vector<cv::Point2f> src, dst;
    for (size_t i = 0; i < cur.size(); ++i) {
      if (!st1[i] || !st2[i] || cv::norm(back[i] - keepPrev[i]) > kFlowBackError) continue;
      src.push_back(keepRef[i]);
      dst.push_back(cur[i]);
    }
    if (src.size() < 8 || src.size() * 3 < keepPrev.size()) return false;
    // Fewer than half the points followed: keep going, but look for the target afresh this frame.
    t.weak = src.size() * 2 < keepPrev.size();
    cv::Mat h = cv::findHomography(src, dst, cv::RANSAC, 3.0, cv::noArray(), 300, 0.995);
    if (h.empty() || !plausible(h, m, gray.size())) return false;
    double corr = 0;
    int support = 0;
    if (!refine(gray, m, h, corr, support)) return false;
    if (!plausible(h, m, gray.size())) return false;
    t.h = h;
    t.support = int(src.size());
    t.correlation = corr;
    return true;
  }

  // Velocity-compensated smoothing: still corners are averaged, moving ones follow without steady lag.
  void smooth(Track& t, const std::vector<cv::Point2f>& raw) {
    if (!settings.filter || t.filtered.size() != 4) {
      t.filtered = raw;
      t.velocity.assign(4, cv::Point2f(0, 0));
      return;
    }
    double worst = 0;
    for (int i = 0; i < 4; ++i)
      worst = std::max(worst, cv::norm(raw[size_t(i)] - (t.filtered[size_t(i)] + t.velocity[size_t(i)])));
    if (worst > 4.0) {
      for (int i = 0; i < 4; ++i) {
        t.velocity[size_t(i)] = raw[size_t(i)] - t.filtered[size_t(i)];
        t.filtered[size_t(i)] = raw[size_t(i)];
      }
      return;
    }
    float alpha = float(std::clamp((worst - 0.8) / 2.0, 0.0, 1.0) * 0.75 + 0.25);
    float beta = alpha * alpha * 0.3f;
    for (int i = 0; i < 4; ++i) {
      cv::Point2f predicted = t.filtered[size_t(i)] + t.velocity[size_t(i)];
      cv::Point2f r = raw[size_t(i)] - predicted;
      t.filtered[size_t(i)] = predicted + alpha * r;
      t.velocity[size_t(i)] = (t.velocity[size_t(i)] + beta * r) * 0.9f;
    }
  }

  void publish(Track& t, const CameraIntrinsics& cam) {
    auto raw = project(refCorners(t.target->model()), t.h);
    smooth(t, raw);
    t.corners = toCorners(t.filtered);
    t.pose = poseFromCorners(t.corners, t.target->scale(), t.target->aspect(), cam);
  }

  TrackerSettings settings;
  cv::Ptr<cv::ORB> orb;
  std::vector<Slot> slots;
  std::vector<int> rowSlot;
  cv::Mat index;
  HammingIndex hashIndex;
  std::vector<Track> tracks;
  std::vector<cv::Mat> prevPyramid;
  cv::Size prevSize;
  uint64_t frameNumber = 0;
};

void setComputeThreads(int threads) { cv::setNumThreads(threads); }

TargetTracker::TargetTracker(TrackerSettings settings)
    : settings_(settings), impl_(std::make_unique<Impl>(settings)) {}

TargetTracker::~TargetTracker() = default;

void TargetTracker::setCamera(const CameraIntrinsics& camera) {
  settings_.camera = camera;
  impl_->settings.camera = camera;
}

bool TargetTracker::addTarget(const ImageTargetPtr& target) {
  if (!target || hasTarget(target->runtimeId()) || !target->prepare()) return false;
  impl_->slots.push_back({target, 0});
  impl_->rebuildIndex();
  return true;
}

bool TargetTracker::removeTarget(int runtimeId) {
  auto& s = impl_->slots;
  auto it = std::find_if(s.begin(), s.end(),
                         [&](const Impl::Slot& x) { return x.target->runtimeId() == runtimeId; });
  if (it == s.end()) return false;
  s.erase(it);
  auto& t = impl_->tracks;
  t.erase(std::remove_if(t.begin(), t.end(),
                         [&](const Impl::Track& x) { return x.target->runtimeId() == runtimeId; }),
          t.end());
  impl_->rebuildIndex();
  return true;
}

bool TargetTracker::hasTarget(int runtimeId) const {
  for (auto& s : impl_->slots)
    if (s.target->runtimeId() == runtimeId) return true;
  return false;
}

size_t TargetTracker::targetCount() const { return impl_->slots.size(); }

void TargetTracker::reset() {
  impl_->tracks.clear();
  impl_->prevPyramid.clear();
}

std::vector<Detection> TargetTracker::detect(const Image& frame) {
  if (frame.empty()) return {};
  cv::Mat gray = grayOf(asMat(frame));
  return impl_->search(gray, {}, settings_.maxTracked, nullptr);
}

TrackerFrame TargetTracker::process(const Image& frame) {
  TrackerFrame out;
  if (frame.empty()) return out;
  auto& im = *impl_;
  cv::Mat view = asMat(frame);
  cv::Mat gray = frame.channels == 1 ? view : grayOf(view);
  CameraIntrinsics cam = im.cameraFor(gray.size());
  ++im.frameNumber;

  // The pyramid of this frame serves the optical flow now and as the previous frame next time.
  std::vector<cv::Mat> pyr;
  if (gray.size() != im.prevSize) im.prevPyramid.clear();
  cv::buildOpticalFlowPyramid(gray, pyr, cv::Size(kFlowWindow, kFlowWindow), kFlowLevels);

  bool anyFailed = false;
  std::vector<int> following;
  for (auto& t : im.tracks) {
    t.weak = false;
    t.okThisFrame = !im.prevPyramid.empty() && im.follow(t, im.prevPyramid, pyr, gray);
    if (t.okThisFrame && !t.weak)
      following.push_back(t.target->runtimeId());
    else
      anyFailed = true;
  }

  bool doSearch = im.tracks.empty() || anyFailed ||
                  (settings_.searchEvery > 0 && im.frameNumber % uint64_t(settings_.searchEvery) == 0 &&
                   int(im.tracks.size()) < settings_.maxTracked);
  if (doSearch && !im.slots.empty()) {
    out.searched = true;
    std::vector<cv::Mat> hs;
    auto found = im.search(gray, following, settings_.maxTracked, &hs);
    for (size_t i = 0; i < found.size(); ++i) {
      auto& d = found[i];
      auto it = std::find_if(im.tracks.begin(), im.tracks.end(),
                             [&](const Impl::Track& t) { return t.target == d.target; });
      if (it != im.tracks.end()) {
        it->h = hs[i];
        it->okThisFrame = true;
        it->support = d.inliers;
        it->correlation = d.correlation;
        continue;
      }
      // Another target's picture cannot lie where a followed one is.
      cv::Point2f centre(0, 0);
      for (auto& p : d.corners) centre += cv::Point2f(p.x, p.y) * 0.25f;
      bool clash = false;
      for (auto& t : im.tracks) {
        if (!t.okThisFrame) continue;
        std::vector<cv::Point2f> q;
        for (auto& p : t.corners) q.push_back({p.x, p.y});
        if (cv::pointPolygonTest(q, centre, false) >= 0) clash = true;
      }
      if (clash || int(im.tracks.size()) >= settings_.maxTracked) continue;
      Impl::Track t;
      t.target = d.target;
      t.h = hs[i];
      t.okThisFrame = true;
      t.support = d.inliers;
      t.correlation = d.correlation;
      // A candidate is reported at once when the evidence is strong, otherwise after a second good frame.
      t.reported = false;
      t.misses = (d.inliers >= settings_.strongInliers) ? -1 : 0;
      im.tracks.push_back(std::move(t));
    }
  }

  std::vector<TargetObservation> lostOnes;
  std::vector<Impl::Track> kept;
  for (auto& t : im.tracks) {
    if (t.okThisFrame) {
      bool strongStart = t.misses == -1;
      bool wasNew = t.filtered.empty();
      t.misses = 0;
      im.publish(t, cam);
      TargetObservation o;
      o.target = t.target;
      if (!t.reported && (strongStart || !wasNew)) {
        t.reported = true;
        o.found = true;
      }
      o.corners = t.corners;
      o.pose = t.pose;
      o.support = t.support;
      o.correlation = t.correlation;
      if (t.reported) out.targets.push_back(o);
      kept.push_back(std::move(t));
      continue;
    }
    // Candidates that fail their second frame are dropped quietly; tracked ones get a few frames of grace.
    if (!t.reported) continue;
    ++t.misses;
    if (t.misses >= settings_.lostAfterMisses) {
      TargetObservation o;
      o.target = t.target;
      o.lost = true;
      o.corners = t.corners;
      o.pose = t.pose;
      lostOnes.push_back(o);
      continue;
    }
    TargetObservation o;
    o.target = t.target;
    o.corners = t.corners;
    o.pose = t.pose;
    o.support = 0;
    out.targets.push_back(o);
    kept.push_back(std::move(t));
  }
  im.tracks = std::move(kept);
  out.targets.insert(out.targets.end(), lostOnes.begin(), lostOnes.end());
  im.prevPyramid = std::move(pyr);
  im.prevSize = gray.size();
  return out;
}

Mat4 TargetTracker::poseFromCorners(const Corners& corners, float scale, float aspect,
                                    const CameraIntrinsics& camera) {
  float hw = scale * 0.5f, hh = scale * aspect * 0.5f;
  std::vector<cv::Point3f> object = {{-hw, hh, 0}, {hw, hh, 0}, {hw, -hh, 0}, {-hw, -hh, 0}};
  std::vector<cv::Point2f> image;
  for (auto& c : corners) image.push_back({c.x, c.y});
  cv::Mat k = (cv::Mat_<double>(3, 3) << camera.fx, 0, camera.cx, 0, camera.fy, camera.cy, 0, 0, 1);
  cv::Mat rvec, tvec;
  Mat4 pose;
  try {
    if (!cv::solvePnP(object, image, k, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_IPPE)) return pose;
    cv::solvePnPRefineLM(object, image, k, cv::noArray(), rvec, tvec);
  } catch (const cv::Exception& e) {
    log::debug("pose: ", e.what());
    return pose;
  }
  cv::Mat r;
  cv::Rodrigues(rvec, r);
  // OpenCV's camera looks along +z with y down; ours looks along -z with y up.
  const double flip[3] = {1, -1, -1};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) pose.at(row, col) = float(flip[row] * r.at<double>(row, col));
    pose.at(row, 3) = float(flip[row] * tvec.at<double>(row));
  }
  return pose;
}

}  // namespace sw::ar
