// The web build's float text conversions give what the standard library's from_chars and to_chars give.
#include "float_chars.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// The text is not null-terminated, so the string is built from the returned end. 64 bytes are
// ample: the shortest text of a double needs at most 24 characters.
template <class T>
std::string ours(T v) {
  char buf[64];
  auto [end, ec] = sw::charconv::toChars(buf, buf + sizeof buf, v);
  EXPECT_EQ(ec, std::errc());
  return std::string(buf, end);
}

// The reference is the overload without format or precision, which picks the shortest text that
// reads back to the same value.
template <class T>
std::string standard(T v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  EXPECT_EQ(ec, std::errc());
  return std::string(buf, end);
}

TEST(FloatChars, ToCharsWritesTheStandardText) {
  const double doubles[] = {0.0,    -0.0,       1.0,     -1.0, 100.0,
                            0.1,    0.3,        1e22,    1e21, 1e-7,
                            1.5e-5, 123456.789, 1e15,    1e16, 123456789012345678.0,
                            5e-324, DBL_MAX,    DBL_MIN, 2.5,  1234.5,
                            0.001,  1e100,      -7.25e-3};
  for (double d : doubles) {
    EXPECT_EQ(ours(d), standard(d)) << d;
    // Narrowing makes new cases: 5e-324 becomes 0, and 123456.789 becomes a neighbouring float
    // with fewer digits of its own.
    EXPECT_EQ(ours(float(d)), standard(float(d))) << float(d);
  }
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(ours(inf), standard(inf));
  EXPECT_EQ(ours(-inf), standard(-inf));
  EXPECT_EQ(ours(std::numeric_limits<double>::quiet_NaN()),
            standard(std::numeric_limits<double>::quiet_NaN()));
}

// Any bit pattern: the fewest digits that read back, and the notation the standard picks.
TEST(FloatChars, ToCharsMatchesTheStandardOverRandomValues) {
  // The fixed seed repeats the same values on each run, so a mismatch can be reproduced.
  std::mt19937_64 random(29);
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = random();
    double d;
    // memcpy reinterprets the bits without breaking the aliasing rules. Random bits reach
    // subnormals, infinities and extreme exponents that random arithmetic would seldom produce.
    std::memcpy(&d, &bits, sizeof d);
    auto b32 = uint32_t(bits >> 32);
    float f;
    std::memcpy(&f, &b32, sizeof f);
    // About one random float in 256 is a NaN, with arbitrary sign and payload. These are left out;
    // the test above compares the plain quiet NaN.
    if (!std::isnan(d)) {
      ASSERT_EQ(ours(d), standard(d));
    }
    if (!std::isnan(f)) {
      ASSERT_EQ(ours(f), standard(f));
    }
    // Values of ordinary size, as the application stores them.
    float g = std::ldexp(float(random() % 2000000) - 1e6f, -int(random() % 20));
    ASSERT_EQ(ours(g), standard(g));
  }
}

TEST(FloatChars, ToCharsRefusesATooSmallBuffer) {
  char buf[4];
  // "0.125" needs five characters and the buffer has four. On this error the standard returns the
  // end of the buffer as the pointer.
  auto [end, ec] = sw::charconv::toChars(buf, buf + sizeof buf, 0.125);
  EXPECT_EQ(ec, std::errc::value_too_large);
  EXPECT_EQ(end, buf + sizeof buf);
}

template <class T>
void expectSameParse(const std::string& text) {
  // Both results start from the same odd value, because from_chars leaves its output alone on an
  // error. After "abc" both must still hold -42.
  T a = T(-42), b = T(-42);
  auto x = sw::charconv::fromChars(text.data(), text.data() + text.size(), a);
  auto y = std::from_chars(text.data(), text.data() + text.size(), b);
  EXPECT_EQ(x.ec, y.ec) << '"' << text << '"';
  // The stopping point is compared as an offset: 3 for "1.5xyz", 1 for "1e", whose exponent has no
  // digits, and 0 where nothing is read.
  EXPECT_EQ(x.ptr - text.data(), y.ptr - text.data()) << '"' << text << '"';
  // A NaN is unequal even to itself, so EXPECT_EQ would fail on two matching results.
  if (std::isnan(b)) {
    EXPECT_TRUE(std::isnan(a)) << '"' << text << '"';
  } else {
    EXPECT_EQ(a, b) << '"' << text << '"';
  }
}

TEST(FloatChars, FromCharsReadsAndRefusesAsTheStandardDoes) {
  const char* texts[] = {"1.5",
                         "-2e3",
                         "0.1",
                         ".5",
                         "5.",
                         "1e",
                         "1e+",
                         "1.5xyz",
                         "  1",
                         "+1",
                         "",
                         "-",
                         "abc",
                         "inf",
                         "-inf",
                         "infinity",
                         "INF",
                         "nan",
                         "1e400",
                         "-1e400",
                         "0x1p3",
                         "-0x10",
                         "0",
                         "-0",
                         "3.4028235e38",
                         "123456789012345678901234567890",
                         "1,5",
                         "1e-5",
                         "1e-50",
                         "1e-400",
                         "1e-40",
                         "5e-324",
                         "2e-308"};
  // Each text is read as both types because their ranges differ: 1e-50 is an ordinary double but
  // too small for a float, and 1e-40 is a subnormal float.
  for (const char* t : texts) {
    expectSameParse<float>(t);
    expectSameParse<double>(t);
  }
}

// The text of every value reads back to it.
TEST(FloatChars, WrittenValuesReadBack) {
  std::mt19937 random(7);
  for (int i = 0; i < 5000; ++i) {
    // The largest value is about 14286 x 2^39, or 7.9e15, and the smallest above zero is 2^-40 /
    // 7, so nothing overflows or becomes subnormal.
    float f = std::ldexp(float(random() % 100000) / 7.0f, int(random() % 80) - 40);
    std::string text = ours(f);
    float back = 0;
    auto [end, ec] = sw::charconv::fromChars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(ec, std::errc()) << text;
    // The whole text has to be consumed; a parse that stopped early could still return a nearby
    // value.
    ASSERT_EQ(end, text.data() + text.size()) << text;
    ASSERT_EQ(back, f) << text;
  }
}

}  // namespace
