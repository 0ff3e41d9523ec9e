// Emscripten 3.1.6's libc++ has std::from_chars and std::to_chars for integers only; the web build adds the
// float and double forms the application uses (float_chars.h), included before every file.
#pragma once
#ifdef __cplusplus
#include "float_chars.h"

namespace std {

inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format = chars_format::general) {
  return sw::charconv::fromChars(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
  return sw::charconv::fromChars(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, float value) {
  return sw::charconv::toChars(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, double value) {
  return sw::charconv::toChars(first, last, value);
}

}  // namespace std
#endif
