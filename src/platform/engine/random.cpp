/*
 * Generates repeatable pseudo-random numbers: reseed spreads one seed over four state words,
 * nextU64 advances them, and the other methods derive from it.
 */
#include "platform/engine/random.h"

namespace sw {
namespace {
uint64_t splitmix(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::reseed(uint64_t seed) {
  for (auto& s : s_) s = splitmix(seed);
}

uint64_t Random::nextU64() {
  uint64_t result = rotl(s_[1] * 5, 7) * 9;
  uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

// The top 24 bits fit a float exactly, so the result is at least 0 and below 1.
float Random::value() { return float(nextU64() >> 40) * (1.0f / 16777216.0f); }

int Random::range(int lo, int hi) {
  if (hi <= lo) return lo;
  // hi is excluded; 64-bit arithmetic keeps hi - lo from overflowing.
  uint64_t span = uint64_t(int64_t(hi) - int64_t(lo));
  return int(int64_t(lo) + int64_t(nextU64() % span));
}

}  // namespace sw
