/*
 * Turns the read list into a binary record and back, treating the list as plain text that is
 * neither split nor checked here.
 */
#include "core/saved_data.h"

#include "core/record_library.h"
#include "platform/nrbf/stream_reader.h"
#include "platform/nrbf/stream_writer.h"

namespace sw::core {
namespace {
constexpr int32_t kRootId = 1;
constexpr int32_t kLibraryId = 2;
constexpr int32_t kStringId = 3;
}  // namespace

std::string SavedData::toBytes() const {
  nrbf::StreamWriter w;
  w.header(kRootId);
  w.library(kLibraryId, kRecordLibraryName);
  const nrbf::ClassMember members[] = {{"histoiresLus", nrbf::BinaryType::String}};
  w.classWithMembersAndTypes(kRootId, "SavedData", members, kLibraryId);
  // The string is an object of its own in the format, so it carries an id different from the
  // root's and the library's.
  w.objectString(kStringId, histoiresLus);
  w.messageEnd();
  return w.take();
}

SavedData SavedData::fromBytes(std::string_view bytes) {
  nrbf::Stream stream = nrbf::readStream(bytes);
  const nrbf::ClassObject& root = stream.rootClass();
  if (root.className() != "SavedData") {
    throw nrbf::FormatError("expected a SavedData record, found class \"" + root.className() + "\"");
  }
  const nrbf::Value* list = root.member("histoiresLus");
  // An absent member throws, whereas a null string passes and becomes an empty list below.
  if (!list) throw nrbf::FormatError("the SavedData record has no histoiresLus member");
  return SavedData{stream.stringValue(*list).value_or("")};
}

}  // namespace sw::core
