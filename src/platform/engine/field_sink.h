// Where a component writes its public fields for snapshots (QA and end-to-end tests).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.h"

namespace sw {

// Receives named values through one virtual overload per basic kind; the other overloads convert
// and forward to these, so an implementation overrides only the pure virtual ones.
class FieldSink {
 public:
  virtual ~FieldSink() = default;
  virtual void field(std::string_view name, bool value) = 0;
  virtual void field(std::string_view name, int64_t value) = 0;
  virtual void field(std::string_view name, double value) = 0;
  virtual void field(std::string_view name, std::string_view value) = 0;
  virtual void field(std::string_view name, Vec3 value) = 0;
  virtual void field(std::string_view name, Color value) = 0;
  virtual void field(std::string_view name, const std::vector<int64_t>& values) = 0;
  // Without this overload an int would be ambiguous between the bool, int64_t and double versions.
  void field(std::string_view name, int value) { field(name, int64_t(value)); }
  void field(std::string_view name, float value) { field(name, double(value)); }
  // Without this overload a string literal would pick the bool version, since pointer to bool is a
  // built-in conversion.
  void field(std::string_view name, const char* value) { field(name, std::string_view(value)); }
  void field(std::string_view name, const std::string& value) { field(name, std::string_view(value)); }
};

}  // namespace sw
