/*
 * Decodes a byte string record by record into a Stream, then answers lookups on the result. One
 * forward pass loops over the records between objects; the members of a class object are read
 * recursively, since a member may hold a whole object inline. Inline or not, an object ends up in
 * one map under its id, and members that hold objects keep only that id. A reference may come
 * before its target, so ids are checked after the last record. A failed check throws FormatError,
 * so no partial graph is returned.
 */
#include "platform/nrbf/stream_reader.h"

#include <cstring>

namespace sw::nrbf {

// Linear search in which the first of two equal names wins. The pointer goes into this object's
// values and is valid only as long as they are.
const Value* ClassObject::member(std::string_view name) const {
  for (size_t i = 0; i < layout->memberNames.size() && i < values.size(); ++i) {
    if (layout->memberNames[i] == name) return &values[i];
  }
  return nullptr;
}

const Object* Stream::find(int32_t id) const {
  auto it = objects.find(id);
  return it == objects.end() ? nullptr : &it->second;
}

// A missing root and a root that is a string end in the same error; after readStream only the
// second can occur.
const ClassObject& Stream::rootClass() const {
  const Object* root = find(rootId);
  const ClassObject* object = root ? std::get_if<ClassObject>(root) : nullptr;
  if (!object) throw FormatError("the root object " + std::to_string(rootId) + " is not a class object");
  return *object;
}

std::string Stream::libraryOf(const ClassObject& object) const {
  if (!object.layout->libraryId) return "";
  auto it = libraries.find(*object.layout->libraryId);
  return it == libraries.end() ? "" : it->second;
}

// Only a null gives none. A reference to a class object, an unknown id and an inline primitive,
// even a PrimitiveText, fall through to the throw.
std::optional<std::string> Stream::stringValue(const Value& value) const {
  if (std::holds_alternative<Null>(value)) return std::nullopt;
  if (const auto* ref = std::get_if<ObjectRef>(&value)) {
    const Object* target = find(ref->id);
    if (const auto* text = target ? std::get_if<std::string>(target) : nullptr) return *text;
  }
  throw FormatError("the member does not hold a string");
}

namespace {

// Nested class records inline in members: deeper nesting is refused rather than recursed into.
constexpr int kMaxDepth = 32;

class Reader {
 public:
  explicit Reader(std::string_view bytes) : in_(bytes), budget_(bytes.size()) {}

  Stream run() {
    if (readRecordType() != RecordType::SerializedStreamHeader)
      failAt(0, "the stream does not start with a header");
    stream_.rootId = readInt32();
    stream_.headerId = readInt32();
    int32_t major = readInt32();
    int32_t minor = readInt32();
    if (major != 1 || minor != 0) {
      fail("unsupported format version " + std::to_string(major) + "." + std::to_string(minor));
    }
    // Only MessageEnd leaves the loop normally: a stream that stops short of it fails in readByte
    // instead of passing as complete.
    for (;;) {
      size_t at = pos_;
      RecordType type = readRecordType();
      if (type == RecordType::MessageEnd) break;
      if (type == RecordType::BinaryLibrary) {
        readLibrary();
      } else if (isObjectRecord(type)) {
        readObject(type, 0);
      } else {
        failAt(at, "unexpected record type " + std::to_string(int(type)) + " between objects");
      }
    }
    for (int32_t id : references_) {
      if (!stream_.objects.count(id))
        fail("a member refers to object " + std::to_string(id) + ", which never comes");
    }
    if (!stream_.objects.count(stream_.rootId)) {
      fail("the root object " + std::to_string(stream_.rootId) + " is missing");
    }
    return std::move(stream_);
  }

 private:
  [[noreturn]] void failAt(size_t at, const std::string& what) {
    throw FormatError(what + " (at byte " + std::to_string(at) + ")");
  }
  [[noreturn]] void fail(const std::string& what) { failAt(pos_, what); }

  size_t remaining() const { return in_.size() - pos_; }

  void need(size_t n) {
    if (remaining() < n) fail("the stream ends inside a record");
  }

  uint8_t readByte() {
    need(1);
    return uint8_t(in_[pos_++]);
  }

  // Builds the value by shifts, so the host's byte order plays no part: 2C 01 00 00 gives 0x2C +
  // (1 << 8) = 300. The inner cast to uint8_t keeps a byte above 0x7F from being sign-extended
  // over the higher bits. n must be at most 8.
  uint64_t readLittleEndian(size_t n) {
    need(n);
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint64_t(uint8_t(in_[pos_ + i])) << (8 * i);
    pos_ += n;
    return v;
  }

  int32_t readInt32() { return int32_t(uint32_t(readLittleEndian(4))); }

  RecordType readRecordType() { return RecordType(readByte()); }

  // The bytes AC 02 give 0x2C | (2 << 7) = 300. A fifth byte that passes the range check has no
  // continuation bit, so the loop ends there at the latest.
  std::string readLengthPrefixed() {
    size_t at = pos_;
    uint32_t length = 0;
    for (int i = 0;; ++i) {
      uint8_t group = readByte();
      // Five groups hold 31 bits: the fifth may only carry the top three.
      if (i == 4 && group > 0x07) failAt(at, "a string length is out of range");
      length |= uint32_t(group & 0x7f) << (7 * i);
      if (!(group & 0x80)) break;
    }
    // Tested here because substr would quietly shorten the text instead of failing.
    if (length > remaining()) failAt(at, "a string length runs past the end of the stream");
    std::string text(in_.substr(pos_, length));
    pos_ += length;
    return text;
  }

  // Counts every member slot against the input's size so that repeated layouts cannot blow memory up.
  void spend(size_t slots) {
    // Compared before subtracting, as budget_ is unsigned and would wrap. The budget covers the
    // whole stream: 200 bytes allow 200 member slots over all objects together.
    if (slots > budget_) fail("the stream holds more members than it has bytes");
    budget_ -= slots;
  }

  static bool isObjectRecord(RecordType type) {
    switch (type) {
      case RecordType::ClassWithId:
      case RecordType::SystemClassWithMembers:
      case RecordType::ClassWithMembers:
      case RecordType::SystemClassWithMembersAndTypes:
      case RecordType::ClassWithMembersAndTypes:
      case RecordType::BinaryObjectString:
        return true;
      default:
        return false;
    }
  }

  void readLibrary() {
    int32_t id = readInt32();
    std::string name = readLengthPrefixed();
    if (!stream_.libraries.emplace(id, std::move(name)).second)
      fail("library id " + std::to_string(id) + " comes twice");
  }

  void addObject(int32_t id, Object object) {
    if (!stream_.objects.emplace(id, std::move(object)).second) {
      fail("object id " + std::to_string(id) + " comes twice");
    }
  }

  // Reads one object record (after its type byte) and returns its object id.
  int32_t readObject(RecordType type, int depth) {
    // Top-level objects have depth 0 and each inline level adds one, so 32 passes and 33 fails.
    if (depth > kMaxDepth) fail("objects are nested too deeply");
    if (type == RecordType::BinaryObjectString) {
      int32_t id = readInt32();
      std::string text = readLengthPrefixed();
      addObject(id, std::move(text));
      return id;
    }
    int32_t id = readInt32();
    std::shared_ptr<const ClassLayout> layout;
    if (type == RecordType::ClassWithId) {
      int32_t metadataId = readInt32();
      auto it = layouts_.find(metadataId);
      if (it == layouts_.end())
        fail("a class record refers to the unknown layout of object " + std::to_string(metadataId));
      layout = it->second;
    } else {
      layout = readLayout(type);
      // Stored before the members are read, so that an object nested in them can already reuse
      // this layout through ClassWithId.
      layouts_[id] = layout;
    }
    ClassObject object{layout, {}};
    size_t count = layout->memberNames.size();
    // Spent before the reserve, so that a count beyond the budget fails before memory is set aside
    // for it.
    spend(count);
    object.values.reserve(count);
    // Steps by the number of values present because one null run can fill several: of 5 members, a
    // run of 3 read at index 1 makes index 4 the next.
    while (object.values.size() < count) {
      size_t i = object.values.size();
      // Primitive values stand bare in the stream, with no record type byte; the layout alone says
      // how to read them.
      if (layout->memberTypes[i] == BinaryType::Primitive) {
        object.values.push_back(readPrimitive(layout->memberPrimitives[i]));
      } else {
        readMemberRecord(object.values, count - i, depth);
      }
    }
    addObject(id, std::move(object));
    return id;
  }

  std::shared_ptr<const ClassLayout> readLayout(RecordType type) {
    auto layout = std::make_shared<ClassLayout>();
    layout->name = readLengthPrefixed();
    int32_t count = readInt32();
    // Each member takes at least a one-byte name length; a larger count cannot be real.
    if (count < 0 || size_t(count) > remaining()) fail("a class declares an impossible member count");
    layout->memberNames.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) layout->memberNames.push_back(readLengthPrefixed());
    bool typed =
        type == RecordType::ClassWithMembersAndTypes || type == RecordType::SystemClassWithMembersAndTypes;
    // Without type information every member value is a record of its own.
    layout->memberTypes.assign(size_t(count), BinaryType::Object);
    layout->memberPrimitives.assign(size_t(count), PrimitiveType::Null);
    if (typed) {
      for (int32_t i = 0; i < count; ++i) {
        uint8_t t = readByte();
        if (t > uint8_t(BinaryType::PrimitiveArray)) fail("unknown binary type " + std::to_string(t));
        layout->memberTypes[size_t(i)] = BinaryType(t);
      }
      // Needs a second pass, because the type bytes of all members come before the first piece of
      // additional information.
      for (int32_t i = 0; i < count; ++i) {
        switch (layout->memberTypes[size_t(i)]) {
          case BinaryType::Primitive:
          case BinaryType::PrimitiveArray:
            layout->memberPrimitives[size_t(i)] = readPrimitiveType();
            break;
          case BinaryType::SystemClass:
            // Read only to move past it; the layout does not keep the class names of members.
            readLengthPrefixed();
            break;
          case BinaryType::Class:
            readLengthPrefixed();
            readInt32();
            break;
          default:
            break;
        }
      }
    }
    // System classes carry no library id; reading one for them would swallow the first four bytes
    // of what follows.
    if (type == RecordType::ClassWithMembersAndTypes || type == RecordType::ClassWithMembers) {
      layout->libraryId = readInt32();
    }
    return layout;
  }

  PrimitiveType readPrimitiveType() {
    uint8_t t = readByte();
    if (t < 1 || t == 4 || t > uint8_t(PrimitiveType::String))
      fail("unknown primitive type " + std::to_string(t));
    return PrimitiveType(t);
  }

  // Signed types arrive as int64_t and unsigned ones as uint64_t, and callers must ask for the
  // matching alternative: the byte FF becomes 255 in a uint64_t as Byte, but -1 in an int64_t as
  // SByte.
  Value readPrimitive(PrimitiveType type) {
    switch (type) {
      case PrimitiveType::Boolean:
        return readByte() != 0;
      case PrimitiveType::Byte:
        return uint64_t(readByte());
      case PrimitiveType::SByte:
        return int64_t(int8_t(readByte()));
      case PrimitiveType::Int16:
        return int64_t(int16_t(uint16_t(readLittleEndian(2))));
      case PrimitiveType::UInt16:
        return uint64_t(readLittleEndian(2));
      case PrimitiveType::Int32:
        return int64_t(readInt32());
      case PrimitiveType::UInt32:
        return uint64_t(readLittleEndian(4));
      case PrimitiveType::Int64:
      case PrimitiveType::TimeSpan:
      case PrimitiveType::DateTime:
        return int64_t(readLittleEndian(8));
      case PrimitiveType::UInt64:
        return readLittleEndian(8);
      case PrimitiveType::Single: {
        uint32_t bits = uint32_t(readLittleEndian(4));
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return double(f);
      }
      case PrimitiveType::Double: {
        uint64_t bits = readLittleEndian(8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
      }
      case PrimitiveType::Decimal:
        return PrimitiveText{readLengthPrefixed()};
      case PrimitiveType::Char: {
        size_t at = pos_;
        uint8_t lead = readByte();
        // The lead byte tells how many bytes follow: C3 >> 5 is 6, so one; E2 >> 4 is 0xE, so two.
        // A continuation byte such as 80 matches no pattern and yields 4, the mark for failure.
        size_t extra = lead < 0x80           ? 0
                       : (lead >> 5) == 0x6  ? 1
                       : (lead >> 4) == 0xe  ? 2
                       : (lead >> 3) == 0x1e ? 3
                                             : 4;
        if (extra == 4) failAt(at, "a Char is not UTF-8");
        need(extra);
        std::string text(in_.substr(at, extra + 1));
        pos_ += extra;
        return PrimitiveText{std::move(text)};
      }
      case PrimitiveType::Null:
      case PrimitiveType::String:
        break;
    }
    fail("primitive type " + std::to_string(int(type)) + " cannot be a member value");
  }

  // Reads the record that gives the next member value(s): a null run may fill several members at once.
  void readMemberRecord(std::vector<Value>& values, size_t membersLeft, int depth) {
    // Goes round again only after a library record, which fills no member; the other cases return
    // or throw.
    for (;;) {
      size_t at = pos_;
      RecordType type = readRecordType();
      switch (type) {
        case RecordType::BinaryLibrary:
          // A writer puts a library record right before the first object of that library, even inline.
          readLibrary();
          continue;
        case RecordType::ObjectNull:
          values.emplace_back(Null{});
          return;
        case RecordType::ObjectNullMultiple256:
        case RecordType::ObjectNullMultiple: {
          int64_t count =
              type == RecordType::ObjectNullMultiple256 ? int64_t(readByte()) : int64_t(readInt32());
          // Tests the sign first, since the cast would turn a negative count into a huge one. With
          // 5 members and 2 filled, a run may cover at most 3.
          if (count < 1 || uint64_t(count) > membersLeft)
            failAt(at, "a run of nulls does not fit the members");
          values.insert(values.end(), size_t(count), Value(Null{}));
          return;
        }
        case RecordType::MemberReference: {
          int32_t id = readInt32();
          // The target may still be to come, so the id is only noted here and run checks it after
          // MessageEnd.
          references_.push_back(id);
          values.emplace_back(ObjectRef{id});
          return;
        }
        case RecordType::MemberPrimitiveTyped:
          values.push_back(readPrimitive(readPrimitiveType()));
          return;
        default:
          if (!isObjectRecord(type)) {
            failAt(at, "unsupported record type " + std::to_string(int(type)) + " as a member value");
          }
          // The inline object is stored under its own id, so the member looks the same as one read
          // from a MemberReference.
          values.emplace_back(ObjectRef{readObject(type, depth + 1)});
          return;
      }
    }
  }

  std::string_view in_;
  size_t pos_ = 0;
  size_t budget_;
  Stream stream_;
  // Keyed by the id of the object whose record declared the layout. Objects share ownership, so
  // layouts outlive the Reader.
  std::map<int32_t, std::shared_ptr<const ClassLayout>> layouts_;
  std::vector<int32_t> references_;
};

}  // namespace

Stream readStream(std::string_view bytes) { return Reader(bytes).run(); }

}  // namespace sw::nrbf
