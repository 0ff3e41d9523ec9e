/*
 * Runs the record tool in-process through its argument list and checks the exit status, the files
 * it writes and the text it prints. The RecordJson tests skip the command line: they call the
 * string escaper directly, or build a stream with StreamWriter, read it back and search the
 * printed JSON.
 */
#include "records_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/saved_data.h"
#include "platform/nrbf/stream_reader.h"
#include "platform/nrbf/stream_writer.h"
#include "platform/storage/storage.h"
#include "platform/storage/temp_folder.h"
#include "record_json.h"

namespace sw::tool {
namespace {

// Taking args by value gives the tool writable strings that outlive the call; argv only points
// into them. The first entry fills the program name's place.
int run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return recordsTool(int(argv.size()), argv.data());
}

TEST(RecordsTool, WritesAndShowsBothRecords) {
  test::TempFolder dir;
  std::string info = dir / "playerInfo.dat";
  ASSERT_EQ(run({"records", "write", info, "--read-list", "4,12,,"}), 0);
  // The list is stored exactly as given, empty entries included; only the "stories" array shown
  // below drops them, so "4,12,," lists 4 and 12.
  EXPECT_EQ(storage::readFile(info), core::SavedData{"4,12,,"}.toBytes());
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(run({"records", "show", info}), 0);
  std::string shown = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(shown.find("\"class\": \"SavedData\""), std::string::npos) << shown;
  EXPECT_NE(shown.find("\"histoiresLus\": \"4,12,,\""), std::string::npos) << shown;
  EXPECT_NE(shown.find("\"stories\": [\"4\", \"12\"]"), std::string::npos) << shown;

  std::string config = dir / "config.dat";
  ASSERT_EQ(run({"records", "write", config, "--config"}), 0);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(run({"records", "show", config}), 0);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("\"tuto\": true"), std::string::npos);
}

TEST(RecordsTool, BadUsageAndBadFiles) {
  test::TempFolder dir;
  ASSERT_TRUE(storage::writeFileAtomic(dir / "junk.dat", "junk"));
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Status 2 is for arguments the tool cannot accept, 1 for a well-formed command whose file
  // cannot be read, decoded or written. The last case fails because junk.dat is a file, so nothing
  // can be created below it.
  const Case cases[] = {
      {{"records"}, 2},
      {{"records", "show"}, 2},
      {{"records", "show", "a", "b"}, 2},
      {{"records", "write", dir / "x.dat"}, 2},
      {{"records", "write", dir / "x.dat", "--read-list"}, 2},
      {{"records", "erase", dir / "x.dat"}, 2},
      {{"records", "show", dir / "missing.dat"}, 1},
      {{"records", "show", dir / "junk.dat"}, 1},
      {{"records", "write", dir / "junk.dat/below", "--config"}, 1},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(c.args), c.status) << c.args.back();
    EXPECT_FALSE(::testing::internal::GetCapturedStderr().empty());
  }
  // Three of the rejected commands name x.dat, so arguments must be checked before anything is
  // created.
  EXPECT_FALSE(storage::exists(dir / "x.dat"));
}

TEST(RecordJson, StringsAreValidJsonWhateverTheBytes) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nnext\t\x01", "\"line\\nnext\\t\\u0001\""},
      {"\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\""},
      {"\xff", "\"\\ufffd\""},
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},             // overlong "/"
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate
      {"ab\xe2\x82", "\"ab\\ufffd\\ufffd\""},         // cut short
  };
  for (const Case& c : cases) EXPECT_EQ(jsonString(c.text), c.json) << c.text;
}

TEST(RecordJson, AnObjectThatHoldsItselfPrintsOnce) {
  nrbf::StreamWriter w;
  w.header(1);
  w.library(2, "L");
  const nrbf::ClassMember members[] = {{"self", nrbf::BinaryType::Object},
                                       {"n", nrbf::BinaryType::Primitive, nrbf::PrimitiveType::Int32}};
  // The values follow in member order: "self" refers back to id 1, the record still being written,
  // then "n" is -3.
  w.classWithMembersAndTypes(1, "Loop", members, 2);
  w.memberReference(1);
  w.int32(-3);
  w.messageEnd();
  std::string json = recordJson(nrbf::readStream(w.bytes()));
  EXPECT_NE(json.find("\"self\": {\"ref\": 1}"), std::string::npos) << json;
  EXPECT_NE(json.find("\"n\": -3"), std::string::npos) << json;
}

TEST(RecordJson, ALongChainOfObjectsPrintsQuicklyAndBounded) {
  // 30,000 class records, each holding the next one by reference: printed as nested objects this took over
  // half an hour, or overflowed the stack.
  constexpr int kLinks = 30000;
  nrbf::StreamWriter w;
  w.header(1);
  // Ids 1 to 30,000 belong to the links, so the library takes the next one.
  w.library(kLinks + 1, "L");
  const nrbf::ClassMember members[] = {{"next", nrbf::BinaryType::Object}};
  for (int i = 1; i <= kLinks; ++i) {
    w.classWithMembersAndTypes(i, "Link", members, kLinks + 1);
    // Each reference names a record that comes later in the stream; the null in the last link ends
    // the chain.
    if (i < kLinks)
      w.memberReference(i + 1);
    else
      w.objectNull();
  }
  w.messageEnd();
  std::string json = recordJson(nrbf::readStream(w.bytes()));
  // This limit leaves about three characters per link, so the printer has to stop partway. Only
  // link 16 refers to 17, so finding that ref shows the nesting was cut there.
  EXPECT_LT(json.size(), 100000u);
  EXPECT_NE(json.find("{\"ref\": 17}"), std::string::npos);
}

}  // namespace
}  // namespace sw::tool
