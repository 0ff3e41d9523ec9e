#include "platform/text/distance_field.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace sw::text {
namespace {

constexpr float kFar = 1e20f;

// Squared Euclidean distance transform of one row or column in place (Felzenszwalb and Huttenlocher), with
// scratch buffers d (n), v (parabola positions, n) and z (their boundaries, n + 1).
void transform1d(float* f, int n, int stride, std::vector<float>& d, std::vector<int>& v,
                 std::vector<float>& z) {
  const float inf = std::numeric_limits<float>::infinity();
  auto at = [&](int i) { return f[std::ptrdiff_t(i) * stride]; };
  int k = 0;
  v[0] = 0;
  z[0] = -inf;
  z[1] = inf;
  for (int q = 1; q < n; ++q) {
    float s;
    for (;;) {
      int p = v[size_t(k)];
      s = ((at(q) + float(q) * float(q)) - (at(p) + float(p) * float(p))) / float(2 * (q - p));
      if (s > z[size_t(k)]) break;
      --k;
    }
    ++k;
    v[size_t(k)] = q;
    z[size_t(k)] = s;
    z[size_t(k) + 1] = inf;
  }
  k = 0;
  for (int q = 0; q < n; ++q) {
    while (z[size_t(k) + 1] < float(q)) ++k;
    int p = v[size_t(k)];
    float dq = float(q - p);
    d[size_t(q)] = dq * dq + at(p);
  }
  for (int q = 0; q < n; ++q) f[std::ptrdiff_t(q) * stride] = d[size_t(q)];
}

void transform2d(std::vector<float>& grid, int w, int h) {
  int n = std::max(w, h);
  std::vector<float> d(static_cast<size_t>(n));
  std::vector<int> v(static_cast<size_t>(n));
  std::vector<float> z(size_t(n) + 1);
  for (int x = 0; x < w; ++x) transform1d(&grid[size_t(x)], h, w, d, v, z);
  for (int y = 0; y < h; ++y) transform1d(&grid[size_t(y) * w], w, 1, d, v, z);
}

}  // namespace

std::vector<uint8_t> distanceField(const uint8_t* coverage, int width, int height, int pitch, int spread) {
  int w = width + 2 * spread;
  int h = height + 2 * spread;
  std::vector<uint8_t> out(size_t(w) * size_t(h), 0);
  if (width <= 0 || height <= 0 || spread <= 0) return out;
  // Squared distances to the nearest inside texel (outer) and to the nearest outside texel (inner); a partly
  // covered texel sits at a sub-texel distance from the outline given by its coverage.
  std::vector<float> outer(out.size(), kFar);
  std::vector<float> inner(out.size(), 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = coverage + std::ptrdiff_t(y) * pitch;
    for (int x = 0; x < width; ++x) {
      float a = float(row[x]) / 255.0f;
      size_t i = size_t(y + spread) * w + size_t(x + spread);
      if (a >= 1.0f) {
        outer[i] = 0;
        inner[i] = kFar;
      } else if (a > 0.0f) {
        float o = std::max(0.0f, 0.5f - a);
        float n = std::max(0.0f, a - 0.5f);
        outer[i] = o * o;
        inner[i] = n * n;
      }
    }
  }
  transform2d(outer, w, h);
  transform2d(inner, w, h);
  float perTexel = 127.0f / float(spread);
  for (size_t i = 0; i < out.size(); ++i) {
    float distance = std::sqrt(outer[i]) - std::sqrt(inner[i]);
    float value = 128.0f - distance * perTexel;
    out[i] = uint8_t(std::clamp(std::lround(value), 0L, 255L));
  }
  return out;
}

}  // namespace sw::text
