/*
 * Appends records to one growing byte string, in the layout that stream_reader.cpp reads back.
 * Nothing checks the order of calls or the ids: the caller starts with the header, follows each
 * class record with values for its members in declared order, and closes with messageEnd.
 * Primitive members take bare values; the others take a record such as a string, a reference or a
 * null.
 */
#include "platform/nrbf/stream_writer.h"

namespace sw::nrbf {

// Shifts an unsigned copy, so the low byte comes first on any host: 300 gives 2C 01 00 00 and -1
// gives four FF bytes.
void StreamWriter::appendInt32(std::string& out, int32_t value) {
  uint32_t u = uint32_t(value);
  for (int i = 0; i < 4; ++i) out += char((u >> (8 * i)) & 0xff);
}

void StreamWriter::appendLengthPrefixed(std::string& out, std::string_view text) {
  // The format caps a string at 2^31 - 1 bytes; nothing we write comes close.
  uint32_t length = uint32_t(text.size());
  // Runs at least once, so an empty text still gets its length byte 00; a length of 300 gives AC
  // 02.
  do {
    uint8_t group = length & 0x7f;
    length >>= 7;
    if (length != 0) group |= 0x80;
    out += char(group);
  } while (length != 0);
  out.append(text);
}

void StreamWriter::recordType(RecordType type) { out_ += char(type); }

void StreamWriter::header(int32_t rootId, int32_t headerId) {
  recordType(RecordType::SerializedStreamHeader);
  appendInt32(out_, rootId);
  appendInt32(out_, headerId);
  appendInt32(out_, 1);
  appendInt32(out_, 0);
}

void StreamWriter::library(int32_t libraryId, std::string_view name) {
  recordType(RecordType::BinaryLibrary);
  appendInt32(out_, libraryId);
  appendLengthPrefixed(out_, name);
}

void StreamWriter::classWithMembersAndTypes(int32_t objectId, std::string_view className,
                                            std::span<const ClassMember> members, int32_t libraryId) {
  recordType(RecordType::ClassWithMembersAndTypes);
  appendInt32(out_, objectId);
  appendLengthPrefixed(out_, className);
  appendInt32(out_, int32_t(members.size()));
  for (const ClassMember& m : members) appendLengthPrefixed(out_, m.name);
  for (const ClassMember& m : members) out_ += char(m.type);
  // Matches the order readLayout expects: all names, all types, then this information. Types that
  // reach the default add nothing, and a stray byte here would shift every later read.
  for (const ClassMember& m : members) {
    switch (m.type) {
      case BinaryType::Primitive:
      case BinaryType::PrimitiveArray:
        out_ += char(m.primitive);
        break;
      case BinaryType::SystemClass:
        appendLengthPrefixed(out_, m.className);
        break;
      case BinaryType::Class:
        appendLengthPrefixed(out_, m.className);
        appendInt32(out_, m.libraryId);
        break;
      default:
        break;
    }
  }
  appendInt32(out_, libraryId);
}

void StreamWriter::objectString(int32_t objectId, std::string_view value) {
  recordType(RecordType::BinaryObjectString);
  appendInt32(out_, objectId);
  appendLengthPrefixed(out_, value);
}

// The target may be written later, as the reader checks references only after MessageEnd.
void StreamWriter::memberReference(int32_t idRef) {
  recordType(RecordType::MemberReference);
  appendInt32(out_, idRef);
}

void StreamWriter::objectNull() { recordType(RecordType::ObjectNull); }
void StreamWriter::messageEnd() { recordType(RecordType::MessageEnd); }
void StreamWriter::boolean(bool value) { out_ += char(value ? 1 : 0); }
void StreamWriter::int32(int32_t value) { appendInt32(out_, value); }

}  // namespace sw::nrbf
