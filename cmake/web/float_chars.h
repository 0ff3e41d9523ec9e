// Float and double text conversions with the results of std::from_chars and std::to_chars (general format,
// "C" locale), for a standard library that has only the integer forms; charconv_floats.h puts them in std.
#pragma once
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace sw::charconv {

template <class T, T (*convert)(const char*, char**)>
inline std::from_chars_result floatFromChars(const char* first, const char* last, T& value) {
  // from_chars takes no leading space or '+', and no hexadecimal without chars_format::hex.
  const char* p = first;
  if (p != last && *p == '-') ++p;
  if (p == last || std::isspace(static_cast<unsigned char>(*p)) || *p == '+')
    return {first, std::errc::invalid_argument};
  std::string text(first, last);
  size_t digits = size_t(p - first);
  if (text.size() > digits + 1 && text[digits] == '0' && (text[digits + 1] == 'x' || text[digits + 1] == 'X'))
    text.resize(digits + 1);
  char* end = nullptr;
  int saved = errno;
  errno = 0;
  T parsed = convert(text.c_str(), &end);
  bool underflow = errno == ERANGE && parsed == T(0);
  errno = saved;
  if (end == text.c_str()) return {first, std::errc::invalid_argument};
  const char* stop = first + (end - text.c_str());
  // Too large for T, unless the text said infinity, or so small that it reads as zero (a subnormal value is
  // kept): the value is left as it was.
  bool overflow = std::isinf(parsed) && *p != 'i' && *p != 'I';
  if (overflow || underflow) return {stop, std::errc::result_out_of_range};
  value = parsed;
  return {stop, std::errc()};
}

// The fewest significant digits that read back to the same value, written in fixed or scientific notation,
// whichever is shorter (fixed on a tie), as the standard's to_chars without a format does; a whole number in
// fixed notation keeps all its digits (the closest text of that length).
template <class T, T (*convert)(const char*, char**)>
inline std::to_chars_result floatToChars(char* first, char* last, T value, int maxDigits) {
  std::string out = std::signbit(value) ? "-" : "";
  if (std::isnan(value)) {
    out += "nan";
  } else if (std::isinf(value)) {
    out += "inf";
  } else if (value == T(0)) {
    out += "0";
  } else {
    char sci[64];
    for (int digits = 1; digits <= maxDigits; ++digits) {
      std::snprintf(sci, sizeof sci, "%.*e", digits - 1, double(value));
      if (convert(sci, nullptr) == value) break;
    }
    // sci is [-]d[.ddd]e(+|-)XX: its digits and its decimal exponent.
    std::string digits;
    const char* s = sci + (sci[0] == '-' ? 1 : 0);
    for (; *s != 'e'; ++s)
      if (*s != '.') digits += *s;
    int exponent = std::atoi(s + 1);
    int count = int(digits.size());
    std::string scientific = digits.substr(0, 1);
    if (count > 1) scientific += "." + digits.substr(1);
    char exp[16];
    std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    scientific += exp;
    std::string fixed;
    if (exponent >= count - 1) {
      // A whole number: its exact digits, as long as the shortest ones padded with zeros and closer to it.
      char whole[400];
      int n = std::snprintf(whole, sizeof whole, "%.0f", std::fabs(double(value)));
      fixed = n == exponent + 1 ? std::string(whole, size_t(n))
                                : digits + std::string(size_t(exponent - count + 1), '0');
    } else if (exponent >= 0) {
      fixed = digits.substr(0, size_t(exponent + 1)) + "." + digits.substr(size_t(exponent + 1));
    } else {
      fixed = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    }
    out += fixed.size() <= scientific.size() ? fixed : scientific;
  }
  if (out.size() > size_t(last - first)) return {last, std::errc::value_too_large};
  for (char c : out) *first++ = c;
  return {first, std::errc()};
}

inline std::from_chars_result fromChars(const char* first, const char* last, float& value) {
  return floatFromChars<float, &std::strtof>(first, last, value);
}
inline std::from_chars_result fromChars(const char* first, const char* last, double& value) {
  return floatFromChars<double, &std::strtod>(first, last, value);
}
inline std::to_chars_result toChars(char* first, char* last, float value) {
  return floatToChars<float, &std::strtof>(first, last, value, 9);
}
inline std::to_chars_result toChars(char* first, char* last, double value) {
  return floatToChars<double, &std::strtod>(first, last, value, 17);
}

}  // namespace sw::charconv
