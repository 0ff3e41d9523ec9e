// The engine's one seeded random generator (xoshiro256**), identical on every machine for a given seed.
#pragma once
#include <cstdint>

namespace sw {

class Random {
 public:
  explicit Random(uint64_t seed = 1) { reseed(seed); }
  void reseed(uint64_t seed);
  uint64_t nextU64();
  // Uniform in [0, 1).
  float value();
  // Uniform in [lo, hi] for floats.
  float range(float lo, float hi) { return lo + (hi - lo) * value(); }
  // Uniform integer in [lo, hi) (hi excluded); lo when hi <= lo.
  int range(int lo, int hi);

 private:
  uint64_t s_[4];
};

}  // namespace sw
