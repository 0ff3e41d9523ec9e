/*
 * Rates a picture for image tracking from its grey levels. toGrey shrinks the RGBA picture,
 * findCorners looks for points where brightness changes in two directions, and measureTarget turns
 * those points into a count, a spread over the picture and a share of unique neighbourhoods, which
 * qualityFailures compares with the thresholds. pictureDistance stands apart and compares two grey
 * pictures with each other. The margins and patch sizes of the corner search and of correlation
 * depend on one another, because pixels are read without bounds tests.
 */
#include "content/target_quality.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sw::content {

GreyImage toGrey(int width, int height, const std::vector<uint8_t>& rgba, int maxSide) {
  GreyImage out;
  // A buffer too short for the stated size gives an empty image, which measureTarget then rates as
  // having no corners.
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) return out;
  // Rounds the division up so that the longer side can't exceed maxSide: 1000 pixels against 480
  // give a factor of 3 and a side of 333. Columns or rows left over at the right and bottom are
  // dropped.
  int factor = std::max(1, (std::max(width, height) + maxSide - 1) / maxSide);
  out.width = width / factor;
  out.height = height / factor;
  out.pixels.resize(size_t(out.width) * size_t(out.height));
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      double sum = 0;
      for (int dy = 0; dy < factor; ++dy) {
        for (int dx = 0; dx < factor; ++dx) {
          const uint8_t* p = &rgba[(size_t(y * factor + dy) * size_t(width) + size_t(x * factor + dx)) * 4];
          sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        }
      }
      out.pixels[size_t(y) * size_t(out.width) + size_t(x)] = uint8_t(std::lround(sum / (factor * factor)));
    }
  }
  return out;
}

namespace {

struct Corner {
  int x, y;
  double response;
};

std::vector<Corner> findCorners(const GreyImage& img) {
  int w = img.width, h = img.height;
  std::vector<Corner> out;
  if (w < 16 || h < 16) return out;
  std::vector<double> ixx(size_t(w) * h), iyy(size_t(w) * h), ixy(size_t(w) * h);
  for (int y = 1; y < h - 1; ++y) {
    for (int x = 1; x < w - 1; ++x) {
      // Sobel gradients, scaled to grey levels per pixel.
      double gx = (img.at(x + 1, y - 1) + 2.0 * img.at(x + 1, y) + img.at(x + 1, y + 1) -
                   img.at(x - 1, y - 1) - 2.0 * img.at(x - 1, y) - img.at(x - 1, y + 1)) /
                  8.0;
      double gy = (img.at(x - 1, y + 1) + 2.0 * img.at(x, y + 1) + img.at(x + 1, y + 1) -
                   img.at(x - 1, y - 1) - 2.0 * img.at(x, y - 1) - img.at(x + 1, y - 1)) /
                  8.0;
      size_t i = size_t(y) * w + x;
      ixx[i] = gx * gx;
      iyy[i] = gy * gy;
      ixy[i] = gx * gy;
    }
  }
  std::vector<double> resp(size_t(w) * h, 0.0);
  // Starts 3 pixels in: the gradients lack a 1-pixel border and the 5x5 window reaches 2 further.
  for (int y = 3; y < h - 3; ++y) {
    for (int x = 3; x < w - 3; ++x) {
      double a = 0, b = 0, c = 0;
      for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
          size_t i = size_t(y + dy) * w + (x + dx);
          a += ixx[i];
          b += ixy[i];
          c += iyy[i];
        }
      }
      a /= 25;
      b /= 25;
      c /= 25;
      // Smaller eigenvalue of the matrix (a b; b c). A straight edge with a = 800 and b = c = 0
      // gives 400 - 400 = 0, whereas a = c = 800 with b = 0 gives 800 and passes kCornerResponse.
      resp[size_t(y) * w + x] = (a + c) / 2 - std::sqrt((a - c) * (a - c) / 4 + b * b);
    }
  }
  // The margin of 8 keeps the 15x15 patches of correlation, which reach 7 pixels from a corner,
  // inside the picture. Reduce it and that function reads out of bounds.
  for (int y = 8; y < h - 8; ++y) {
    for (int x = 8; x < w - 8; ++x) {
      double r = resp[size_t(y) * w + x];
      if (r < kCornerResponse) continue;
      bool peak = true;
      for (int dy = -3; dy <= 3 && peak; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
          // Of two equal neighbours the one earlier in row order wins, so a tie leaves one corner
          // instead of losing both or keeping both.
          if ((dx || dy) && resp[size_t(y + dy) * w + (x + dx)] >= r &&
              (resp[size_t(y + dy) * w + (x + dx)] > r || dy < 0 || (dy == 0 && dx < 0))) {
            peak = false;
            break;
          }
        }
      }
      if (peak) out.push_back({x, y, r});
    }
  }
  return out;
}

// Normalised cross-correlation of the 15x15 neighbourhoods of two corners.
double correlation(const GreyImage& img, const Corner& a, const Corner& b) {
  constexpr int r = 7;
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  int n = 0;
  for (int dy = -r; dy <= r; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      double va = img.at(a.x + dx, a.y + dy), vb = img.at(b.x + dx, b.y + dy);
      sa += va;
      sb += vb;
      saa += va * va;
      sbb += vb * vb;
      sab += va * vb;
      ++n;
    }
  }
  // Subtracting the means makes the result independent of a patch's overall brightness, and the
  // division below makes it independent of contrast.
  double cov = sab - sa * sb / n, da = saa - sa * sa / n, db = sbb - sb * sb / n;
  // A flat patch has no variance to divide by; it counts as a perfect match, hence as not unique.
  if (da <= 1e-9 || db <= 1e-9) return 1.0;
  return cov / std::sqrt(da * db);
}

}  // namespace

TargetQuality measureTarget(const GreyImage& image) {
  TargetQuality q;
  std::vector<Corner> corners = findCorners(image);
  q.corners = int(corners.size());
  if (corners.empty()) return q;
  int cells[8][8] = {};
  for (const Corner& c : corners)
    ++cells[std::min(7, c.y * 8 / image.height)][std::min(7, c.x * 8 / image.width)];
  int covered = 0;
  // A cell needs two corners to count. With the default minimum of 0.7, 45 cells of 64 pass
  // (0.703) and 44 fail (0.688).
  for (auto& row : cells)
    covered += int(std::count_if(std::begin(row), std::end(row), [](int n) { return n >= 2; }));
  q.spread = covered / 64.0;
  // The strongest corners, each compared with every other corner at least a patch away.
  std::vector<Corner> strongest = corners;
  // Equal responses are ordered by position, so the same picture gives the same sample of 64 on
  // each run.
  std::sort(strongest.begin(), strongest.end(), [](const Corner& a, const Corner& b) {
    return a.response != b.response ? a.response > b.response : (a.y != b.y ? a.y < b.y : a.x < b.x);
  });
  strongest.resize(std::min<size_t>(strongest.size(), 64));
  int unique = 0;
  for (const Corner& s : strongest) {
    bool alike = false;
    for (const Corner& c : corners) {
      // Skips the corner itself and those whose patches overlap its own, which would look alike
      // simply by sharing pixels.
      if (std::abs(c.x - s.x) < 15 && std::abs(c.y - s.y) < 15) continue;
      if (correlation(image, s, c) >= kSimilarPatch) {
        alike = true;
        break;
      }
    }
    unique += alike ? 0 : 1;
  }
  q.uniqueness = double(unique) / double(strongest.size());
  return q;
}

std::vector<std::string> qualityFailures(const TargetQuality& q, const QualityThresholds& t) {
  std::vector<std::string> out;
  char buf[160];
  if (q.corners < t.minCorners) {
    std::snprintf(buf, sizeof buf, "only %d strong corners (at least %d wanted)", q.corners, t.minCorners);
    out.emplace_back(buf);
  }
  if (q.spread < t.minSpread) {
    std::snprintf(buf, sizeof buf, "corners cover %.0f%% of the picture (at least %.0f%% wanted)",
                  q.spread * 100, t.minSpread * 100);
    out.emplace_back(buf);
  }
  // Without corners there is nothing to compare; the two lines above say enough.
  if (q.corners > 0 && q.uniqueness < t.minUniqueness) {
    std::snprintf(buf, sizeof buf,
                  "%.0f%% of the corners look unique (at least %.0f%% wanted): a repeating pattern",
                  q.uniqueness * 100, t.minUniqueness * 100);
    out.emplace_back(buf);
  }
  return out;
}

double pictureDistance(const GreyImage& a, const GreyImage& b) {
  // An empty picture gives 0, the same as two identical ones, and so falls below
  // kMinTargetDistance.
  if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return 0;
  auto sample = [](const GreyImage& g, int cx, int cy) {
    // Averages the block of pixels behind one cell of the 32x32 grid. The max keeps a block at
    // least one pixel wide for pictures under 32: at width 20, cell 5 spans 3..3 and is widened to
    // 3..4.
    int x0 = cx * g.width / 32, x1 = std::max(x0 + 1, (cx + 1) * g.width / 32);
    int y0 = cy * g.height / 32, y1 = std::max(y0 + 1, (cy + 1) * g.height / 32);
    double s = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) s += g.at(x, y);
    return s / ((x1 - x0) * (y1 - y0));
  };
  double sum = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) sum += std::abs(sample(a, x, y) - sample(b, x, y));
  return sum / (32 * 32);
}

}  // namespace sw::content
