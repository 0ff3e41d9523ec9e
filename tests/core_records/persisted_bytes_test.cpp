/*
 * Compares the two saved records with bytes spelled out by hand, in both directions: toBytes() has
 * to give exactly these bytes and fromBytes() has to read them back. fromHex() and prologue() put
 * the expected files together, while nrbf::StreamWriter builds variants that toBytes() does not
 * write. Reading is more lenient than writing: the library name, the object ids and bytes after
 * the end may differ. The class, the member's name and its type must match, or nrbf::FormatError
 * is thrown.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/saved_config_data.h"
#include "core/saved_data.h"
#include "platform/nrbf/format.h"
#include "platform/nrbf/stream_writer.h"

namespace sw::core {
namespace {

// Spaces may stand only between pairs, not inside one. A single digit left at the end is dropped
// without an error.
std::string fromHex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out += char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    i += 2;
  }
  return out;
}

// The byte 40 in prologue() is this text's length, 0x40 = 64. Changing the name means changing
// that byte too.
const std::string kLibrary = "storywall, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

// Header (root 1, header -1, version 1.0), then library 2 with our 64-byte assembly name.
std::string prologue() {
  return fromHex("00 01000000 ffffffff 01000000 00000000  0c 02000000 40") + kLibrary;
}

TEST(SavedDataBytes, ExactFileForGivenLists) {
  struct Case {
    const char* what;
    std::string list;
    // The length is written in groups of seven bits, lowest first, with the top bit set while more
    // follow. 170 is 128 + 42, so the first byte is 42 + 128 = 0xaa and the second is 01.
    std::string lengthPrefix;
  };
  std::string longList;
  // Ten entries of two bytes and fifty of three: 20 + 150 = 170.
  for (int i = 0; i < 60; ++i) longList += std::to_string(i) + ",";  // 170 bytes
  const Case cases[] = {
      {"empty", "", fromHex("00")},
      {"two stories", "4,12,", fromHex("05")},
      {"over 127 bytes", longList, fromHex("aa 01")},
      // Lengths count UTF-8 bytes, not characters.
      {"non-ASCII", "\xc3\xa9t\xc3\xa9,", fromHex("06")},
  };
  ASSERT_EQ(longList.size(), 170u);
  for (const Case& c : cases) {
    // Numbers of four bytes have their lowest byte first, so "01000000" is 1. The 09 and 0c are
    // the lengths of the class and member names.
    std::string expected =
        prologue() +
        // Class SavedData, object 1, one member "histoiresLus" of binary type String, library 2.
        fromHex("05 01000000 09") + "SavedData" + fromHex("01000000 0c") + "histoiresLus" +
        fromHex("01 02000000") +
        // Its string, object 3, then MessageEnd.
        fromHex("06 03000000") + c.lengthPrefix + c.list + fromHex("0b");
    EXPECT_EQ(SavedData{c.list}.toBytes(), expected) << c.what;
    EXPECT_EQ(SavedData::fromBytes(expected).histoiresLus, c.list) << c.what;
  }
}

TEST(SavedConfigDataBytes, ExactFile) {
  // 0f is 15, the length of "SavedConfigData". The Boolean has no object of its own, so its byte
  // follows the library id directly.
  std::string expected = prologue() + fromHex("05 01000000 0f") + "SavedConfigData" + fromHex("01000000 04") +
                         "tuto" +
                         // Binary type Primitive, primitive type Boolean, library 2, the value 1 inline, end.
                         fromHex("00 01 02000000 01 0b");
  EXPECT_EQ(SavedConfigData{true}.toBytes(), expected);
  EXPECT_TRUE(SavedConfigData::fromBytes(expected).tuto);
  EXPECT_FALSE(SavedConfigData::fromBytes(SavedConfigData{false}.toBytes()).tuto);
}

TEST(SavedDataRead, AcceptsWhatEarlierBuildsAndOtherWritersProduce) {
  // Another library name, other object ids, the string after a reference, a null list, and a tail.
  nrbf::StreamWriter w;
  // The header's root id has to equal the id given to the class below, here 7 in place of 1.
  w.header(7);
  w.library(11, "Assembly-Of-An-Earlier-Build, Version=0.0.0.0");
  const nrbf::ClassMember members[] = {{"histoiresLus", nrbf::BinaryType::String}};
  w.classWithMembersAndTypes(7, "SavedData", members, 11);
  // The reference comes before object 40 has been written, so the reader has to read on before it
  // can fill in the member.
  w.memberReference(40);
  w.objectString(40, "3,5,");
  w.messageEnd();
  EXPECT_EQ(SavedData::fromBytes(w.bytes() + "\x01\x02 tail").histoiresLus, "3,5,");

  nrbf::StreamWriter n;
  n.header(1);
  n.library(2, "x");
  n.classWithMembersAndTypes(1, "SavedData", members, 2);
  n.objectNull();
  n.messageEnd();
  EXPECT_EQ(SavedData::fromBytes(n.bytes()).histoiresLus, "");
}

TEST(SavedDataRead, RejectsOtherRecords) {
  std::string good = SavedData{"4,12,"}.toBytes();
  nrbf::StreamWriter otherMember;
  otherMember.header(1);
  otherMember.library(2, "x");
  const nrbf::ClassMember intMember[] = {
      {"histoiresLus", nrbf::BinaryType::Primitive, nrbf::PrimitiveType::Int32}};
  otherMember.classWithMembersAndTypes(1, "SavedData", intMember, 2);
  // The value itself is well formed; only the declared type differs from the expected string.
  otherMember.int32(4);
  otherMember.messageEnd();
  nrbf::StreamWriter renamed;
  renamed.header(1);
  renamed.library(2, "x");
  const nrbf::ClassMember renamedMember[] = {{"histoires", nrbf::BinaryType::String}};
  renamed.classWithMembersAndTypes(1, "SavedData", renamedMember, 2);
  renamed.objectString(3, "4,");
  renamed.messageEnd();
  nrbf::StreamWriter stringRoot;
  stringRoot.header(1);
  // The root id is found, but it leads to a string instead of a class.
  stringRoot.objectString(1, "4,12,");
  stringRoot.messageEnd();
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The truncated record loses its end byte and the last two bytes of "4,12,", so the text is
  // shorter than its stated length of 5.
  const Case cases[] = {
      {"config record", SavedConfigData{true}.toBytes()}, {"truncated", good.substr(0, good.size() - 3)},
      {"member of another type", otherMember.bytes()},    {"member of another name", renamed.bytes()},
      {"root is a string", stringRoot.bytes()},           {"not a record at all", "4,12,"},
  };
  for (const Case& c : cases) EXPECT_THROW(SavedData::fromBytes(c.bytes), nrbf::FormatError) << c.what;
  // The same check the other way round: a valid read list is no config record.
  EXPECT_THROW(SavedConfigData::fromBytes(good), nrbf::FormatError);
}

}  // namespace
}  // namespace sw::core
