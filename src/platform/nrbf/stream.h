// The object graph read from a binary object-serialization stream: class objects, strings, libraries.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/nrbf/format.h"

namespace sw::nrbf {

struct Null {
  bool operator==(const Null&) const = default;
};
// A member that holds another object of the stream (a string, a class object), by its object id.
struct ObjectRef {
  int32_t id = 0;
  bool operator==(const ObjectRef&) const = default;
};
// A Char or Decimal primitive, kept as its text.
struct PrimitiveText {
  std::string text;
  bool operator==(const PrimitiveText&) const = default;
};
// Booleans; every integer primitive (and TimeSpan, DateTime ticks) widened to 64 bits; Single and Double.
using Value = std::variant<Null, bool, int64_t, uint64_t, double, PrimitiveText, ObjectRef>;

// Names and types shared by every object of one class record (ClassWithId objects reuse them).
struct ClassLayout {
  std::string name;
  // The library of the class; none for system classes.
  std::optional<int32_t> libraryId;
  std::vector<std::string> memberNames;
  std::vector<BinaryType> memberTypes;
  std::vector<PrimitiveType> memberPrimitives;
};

struct ClassObject {
  std::shared_ptr<const ClassLayout> layout;
  std::vector<Value> values;

  const std::string& className() const { return layout->name; }
  // The value of the member of that name, or none.
  const Value* member(std::string_view name) const;
};

using Object = std::variant<ClassObject, std::string>;

struct Stream {
  int32_t rootId = 0;
  int32_t headerId = 0;
  std::map<int32_t, Object> objects;
  std::map<int32_t, std::string> libraries;

  const Object* find(int32_t id) const;
  // The root object as a class object; throws FormatError when the root is not one.
  const ClassObject& rootClass() const;
  // The library name of a class object, or "" for a system class.
  std::string libraryOf(const ClassObject& object) const;
  // The string a member value holds: the referenced string object, or none for a null member. Throws
  // FormatError for anything else.
  std::optional<std::string> stringValue(const Value& value) const;
};

}  // namespace sw::nrbf
