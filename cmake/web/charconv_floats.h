// Emscripten 3.1.6's libc++ has std::from_chars and std::to_chars for integers only; the web build adds the
// float and double forms the application uses (general format, "C" locale), included before every file.
// to_chars gives the fewest digits that read back to the same value, as the standard's does.
#pragma once
#ifdef __cplusplus
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace std {

template <class T, T (*convert)(const char*, char**)>
inline from_chars_result storywallFloatFromChars(const char* first, const char* last, T& value) {
  // from_chars takes no leading space or '+', and no hexadecimal without chars_format::hex.
  const char* p = first;
  if (p != last && *p == '-') ++p;
  if (p == last || std::isspace(static_cast<unsigned char>(*p)) || *p == '+')
    return {first, errc::invalid_argument};
  std::string text(first, last);
  size_t digits = size_t(p - first);
  if (text.size() > digits + 1 && text[digits] == '0' && (text[digits + 1] == 'x' || text[digits + 1] == 'X'))
    text.resize(digits + 1);
  char* end = nullptr;
  T parsed = convert(text.c_str(), &end);
  if (end == text.c_str()) return {first, errc::invalid_argument};
  const char* stop = first + (end - text.c_str());
  if (parsed == T(HUGE_VAL) || parsed == -T(HUGE_VAL)) {
    // An overflow, unless the text said infinity.
    char c = *p;
    if (c != 'i' && c != 'I') return {stop, errc::result_out_of_range};
  }
  value = parsed;
  return {stop, errc()};
}

inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format = chars_format::general) {
  return storywallFloatFromChars<float, &std::strtof>(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
  return storywallFloatFromChars<double, &std::strtod>(first, last, value);
}

template <class T, T (*convert)(const char*, char**)>
inline to_chars_result storywallFloatToChars(char* first, char* last, T value, int maxDigits) {
  char buf[64];
  int n = 0;
  for (int digits = 1; digits <= maxDigits; ++digits) {
    n = std::snprintf(buf, sizeof buf, "%.*g", digits, double(value));
    if (convert(buf, nullptr) == value) break;
  }
  if (n <= 0 || n > last - first) return {last, errc::value_too_large};
  for (int i = 0; i < n; ++i) first[i] = buf[i];
  return {first + n, errc()};
}

inline to_chars_result to_chars(char* first, char* last, float value) {
  return storywallFloatToChars<float, &std::strtof>(first, last, value, 9);
}
inline to_chars_result to_chars(char* first, char* last, double value) {
  return storywallFloatToChars<double, &std::strtod>(first, last, value, 17);
}

}  // namespace std
#endif
