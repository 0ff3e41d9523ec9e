// Writes binary object-serialization records into a byte string, one call per record, in stream order.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/nrbf/format.h"

namespace sw::nrbf {

// One member of a class record: its name, binary type and the additional type information that type needs.
struct ClassMember {
  std::string_view name;
  BinaryType type = BinaryType::String;
  // For Primitive and PrimitiveArray.
  PrimitiveType primitive = PrimitiveType::Boolean;
  // For SystemClass and Class.
  std::string_view className = {};
  // For Class.
  int32_t libraryId = 0;
};

class StreamWriter {
 public:
  // SerializationHeaderRecord, version 1.0.
  void header(int32_t rootId, int32_t headerId = -1);
  void library(int32_t libraryId, std::string_view name);
  void classWithMembersAndTypes(int32_t objectId, std::string_view className,
                                std::span<const ClassMember> members, int32_t libraryId);
  void objectString(int32_t objectId, std::string_view value);
  void memberReference(int32_t idRef);
  void objectNull();
  void messageEnd();
  // Inline member values of primitive members.
  void boolean(bool value);
  void int32(int32_t value);

  const std::string& bytes() const { return out_; }
  std::string take() { return std::move(out_); }

  // A length-prefixed string: the byte length as 7-bit groups, low group first, high bit set on all but the
  // last, then the UTF-8 bytes.
  static void appendLengthPrefixed(std::string& out, std::string_view text);
  static void appendInt32(std::string& out, int32_t value);

 private:
  void recordType(RecordType type);
  std::string out_;
};

}  // namespace sw::nrbf
