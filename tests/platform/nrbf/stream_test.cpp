/*
 * Assembles binary record streams by hand and checks what readStream makes of them: objects,
 * references and strings for good input, a FormatError for damaged input. A stream is a header
 * naming the root object's id, then library and object records, then a message end. The small
 * helpers each return the bytes of one piece, so a test builds a stream by joining them in order.
 * The writer appears only for its length prefix, which is compared with known bytes and then read
 * back.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/nrbf/stream_reader.h"
#include "platform/nrbf/stream_writer.h"

namespace sw::nrbf {
namespace {

// Hand-assembled stream pieces, independent of the writer under test.
std::string i32(int32_t v) {
  std::string out;
  // Lowest byte first. The cast to unsigned keeps the shift well defined for negative values: -5
  // gives fb ff ff ff.
  for (int i = 0; i < 4; ++i) out += char((uint32_t(v) >> (8 * i)) & 0xff);
  return out;
}
// The string must stay under 128 bytes, because from there on the top bit of the length byte says
// that another one follows.
std::string lps(const std::string& s) {
  // Short strings only: one length byte.
  return std::string(1, char(s.size())) + s;
}
std::string rec(RecordType t) { return std::string(1, char(t)); }
// Always 17 bytes: the record type, then the root id, the header id and the major and minor
// version at four bytes each.
std::string header(int32_t root) {
  return rec(RecordType::SerializedStreamHeader) + i32(root) + i32(-1) + i32(1) + i32(0);
}
std::string library(int32_t id, const std::string& name) {
  return rec(RecordType::BinaryLibrary) + i32(id) + lps(name);
}
std::string objectString(int32_t id, const std::string& s) {
  return rec(RecordType::BinaryObjectString) + i32(id) + lps(s);
}
std::string end() { return rec(RecordType::MessageEnd); }

// A class record with one String member (no value yet).
std::string stringClass(int32_t id, const std::string& cls, const std::string& member, int32_t lib) {
  // The field order matters: object id, class name, member count, member names, one type byte per
  // member, library id. The member's value is whatever record the caller appends next.
  return rec(RecordType::ClassWithMembersAndTypes) + i32(id) + lps(cls) + i32(1) + lps(member) +
         char(BinaryType::String) + i32(lib);
}

TEST(LengthPrefix, SevenBitGroupsLowFirst) {
  struct Case {
    size_t length;
    std::string prefix;
  };
  // For example, 300 has low seven bits 0x2c, which become 0xac with the continuation bit, and 300
  // >> 7 leaves 2 for the next byte. The zero prefix is built by count because a plain literal
  // would end at the zero.
  const Case cases[] = {
      {0, std::string(1, '\0')},
      {5, "\x05"},
      {127, "\x7f"},
      {128, "\x80\x01"},
      {300, "\xac\x02"},
      {16383, "\xff\x7f"},
      {16384, std::string("\x80\x80\x01", 3)},
  };
  for (const Case& c : cases) {
    std::string text(c.length, 'x');
    // These bytes serve twice: they are compared with the expected prefix, then used as the tail
    // of a string record whose first five bytes, the type and the id, are cut from an empty
    // string's record.
    std::string out;
    StreamWriter::appendLengthPrefixed(out, text);
    EXPECT_EQ(out.substr(0, c.prefix.size()), c.prefix) << c.length;
    EXPECT_EQ(out.size(), c.prefix.size() + c.length) << c.length;
    // The reader takes the same length back.
    std::string bytes = header(1) + objectString(1, "").substr(0, 5) + out + end();
    Stream s = readStream(bytes);
    EXPECT_EQ(std::get<std::string>(*s.find(1)), text) << c.length;
  }
}

TEST(StreamReader, ReferenceToAnObjectThatFollows) {
  // The shape a writer produces when a member's string is written after the class record.
  std::string bytes = header(1) + library(2, "OtherGame, Version=2.0") + stringClass(1, "Box", "text", 2) +
                      rec(RecordType::MemberReference) + i32(7) + objectString(7, "hello") + end();
  Stream s = readStream(bytes);
  const ClassObject& root = s.rootClass();
  EXPECT_EQ(root.className(), "Box");
  EXPECT_EQ(s.libraryOf(root), "OtherGame, Version=2.0");
  ASSERT_NE(root.member("text"), nullptr);
  // The member holds a reference to id 7, whose string comes later in the stream, so it can't be
  // looked up at the moment the member is read.
  EXPECT_EQ(s.stringValue(*root.member("text")), "hello");
  // A name the class doesn't have gives a null pointer, unlike a member whose value is null, which
  // is found and has no string value.
  EXPECT_EQ(root.member("missing"), nullptr);
}

TEST(StreamReader, NullMemberAndTrailingBytes) {
  std::string bytes = header(1) + library(2, "L") + stringClass(1, "Box", "text", 2) +
                      rec(RecordType::ObjectNull) + end() + "garbage after the end \xff\xff";
  Stream s = readStream(bytes);
  EXPECT_EQ(s.stringValue(*s.rootClass().member("text")), std::nullopt);
}

TEST(StreamReader, ReusedLayoutNestedObjectsAndPrimitives) {
  // Root Pair { Item a; Item b; } with Item { int32 n; string s; }; b reuses a's layout through ClassWithId,
  // and the library of Item comes inline right before it.
  std::string item = rec(RecordType::ClassWithMembersAndTypes) + i32(2) + lps("Item") + i32(2) + lps("n") +
                     lps("s") + char(BinaryType::Primitive) + char(BinaryType::String) +
                     char(PrimitiveType::Int32) + i32(4) + i32(-5) + objectString(3, "first");
  // Both members are of type Class, so each needs extra type information, the class name and its
  // library id, before the record's own library id. The values of a and b are the two records that
  // follow the root.
  std::string root = rec(RecordType::ClassWithMembersAndTypes) + i32(1) + lps("Pair") + i32(2) + lps("a") +
                     lps("b") + char(BinaryType::Class) + char(BinaryType::Class) + lps("Item") + i32(4) +
                     lps("Item") + i32(4) + i32(4);
  // Object 5 takes its layout from object 2, so no names or types are repeated and the values come
  // at once: 9 for n, and for s a reference to string 3, which belongs to the first item.
  std::string second =
      rec(RecordType::ClassWithId) + i32(5) + i32(2) + i32(9) + rec(RecordType::MemberReference) + i32(3);
  std::string bytes = header(1) + library(4, "L") + root + item + second + end();
  Stream s = readStream(bytes);
  const ClassObject& pair = s.rootClass();
  auto b = std::get<ObjectRef>(*pair.member("b"));
  const auto& second_item = std::get<ClassObject>(*s.find(b.id));
  EXPECT_EQ(second_item.className(), "Item");
  // The stream holds an Int32, but the value is kept as int64_t, so that is the type to ask the
  // variant for.
  EXPECT_EQ(std::get<int64_t>(*second_item.member("n")), 9);
  EXPECT_EQ(s.stringValue(*second_item.member("s")), "first");
  auto a = std::get<ObjectRef>(*pair.member("a"));
  EXPECT_EQ(std::get<int64_t>(*std::get<ClassObject>(*s.find(a.id)).member("n")), -5);
}

TEST(StreamReader, RejectsDamagedStreams) {
  const std::string good =
      header(1) + library(2, "L") + stringClass(1, "Box", "text", 2) + objectString(3, "abc") + end();
  // The undamaged stream has to pass first; otherwise the truncation loop below would prove
  // nothing.
  ASSERT_NO_THROW(readStream(good));
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Some of the numbers: the length byte 0x40 promises 64 characters where three follow, and ff ff
  // ff ff 0f decodes to 0xffffffff, which is more than 31 bits. The huge counts must be refused as
  // errors too, not taken as sizes to fill.
  const Case cases[] = {
      {"empty", ""},
      {"no header", library(2, "L") + end()},
      {"version 2.0", rec(RecordType::SerializedStreamHeader) + i32(1) + i32(-1) + i32(2) + i32(0) + end()},
      {"no message end", header(1) + objectString(1, "x")},
      {"root missing", header(9) + objectString(1, "x") + end()},
      {"string length past the end",
       header(1) + rec(RecordType::BinaryObjectString) + i32(1) + "\x40" + "abc"},
      {"length prefix over 31 bits",
       header(1) + rec(RecordType::BinaryObjectString) + i32(1) + "\xff\xff\xff\xff\x0f"},
      {"unknown record type", header(1) + "\x30" + end()},
      {"array records", header(1) + rec(RecordType::ArraySingleString) + i32(1) + i32(0) + end()},
      {"duplicate object id", header(1) + objectString(1, "a") + objectString(1, "b") + end()},
      {"duplicate library id", header(1) + library(2, "L") + library(2, "M") + objectString(1, "a") + end()},
      {"reference never resolved", header(1) + library(2, "L") + stringClass(1, "Box", "text", 2) +
                                       rec(RecordType::MemberReference) + i32(8) + end()},
      {"huge member count",
       header(1) + rec(RecordType::ClassWithMembersAndTypes) + i32(1) + lps("Box") + i32(0x7fffffff) + end()},
      {"negative member count",
       header(1) + rec(RecordType::ClassWithMembersAndTypes) + i32(1) + lps("Box") + i32(-1) + end()},
      {"null run longer than the members", header(1) + library(2, "L") + stringClass(1, "Box", "text", 2) +
                                               rec(RecordType::ObjectNullMultiple) + i32(1000000) + end()},
      {"unknown binary type", header(1) + rec(RecordType::ClassWithMembersAndTypes) + i32(1) + lps("Box") +
                                  i32(1) + lps("m") + "\x09" + i32(2)},
      {"unknown primitive type", header(1) + rec(RecordType::ClassWithMembersAndTypes) + i32(1) + lps("Box") +
                                     i32(1) + lps("m") + char(BinaryType::Primitive) + "\x04" + i32(2) +
                                     "\x01" + end()},
      {"ClassWithId of an unknown layout",
       header(1) + rec(RecordType::ClassWithId) + i32(1) + i32(42) + end()},
  };
  for (const Case& c : cases) EXPECT_THROW(readStream(c.bytes), FormatError) << c.what;
  // Every truncation of a good stream is an error, never a crash or a partial result.
  for (size_t n = 0; n < good.size(); ++n) EXPECT_THROW(readStream(good.substr(0, n)), FormatError) << n;
}

TEST(StreamReader, DeepNestingIsRefused) {
  // Each level: an untyped class record whose one member is the next level, inline.
  std::string bytes = header(1);
  // The ids run from 1 to 200 so that none repeats. This record type carries neither member types
  // nor a library id, so the next record stands exactly where the value of c belongs.
  for (int i = 1; i <= 200; ++i)
    bytes += rec(RecordType::SystemClassWithMembers) + i32(i) + lps("N") + i32(1) + lps("c");
  EXPECT_THROW(readStream(bytes), FormatError);
}

TEST(StreamReader, ErrorsSayWhereTheyHappened) {
  try {
    readStream(header(1) + "\x30");
    FAIL() << "no error";
  } catch (const FormatError& e) {
    // The header takes bytes 0 to 16, so the unknown record type sits at offset 17.
    EXPECT_NE(std::string(e.what()).find("byte 17"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace sw::nrbf
