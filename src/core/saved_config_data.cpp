/*
 * Turns the tutorial flag into a one-class binary record and back. Writing and reading must agree
 * on the class name and the member name tuto; changing either on one side alone makes reading
 * throw.
 */
#include "core/saved_config_data.h"

#include "core/record_library.h"
#include "platform/nrbf/stream_reader.h"
#include "platform/nrbf/stream_writer.h"

namespace sw::core {
namespace {
constexpr int32_t kRootId = 1;
constexpr int32_t kLibraryId = 2;
}  // namespace

std::string SavedConfigData::toBytes() const {
  nrbf::StreamWriter w;
  w.header(kRootId);
  w.library(kLibraryId, kRecordLibraryName);
  const nrbf::ClassMember members[] = {{"tuto", nrbf::BinaryType::Primitive, nrbf::PrimitiveType::Boolean}};
  w.classWithMembersAndTypes(kRootId, "SavedConfigData", members, kLibraryId);
  // The value follows the class record directly, matching the one member declared in it.
  w.boolean(tuto);
  w.messageEnd();
  return w.take();
}

SavedConfigData SavedConfigData::fromBytes(std::string_view bytes) {
  nrbf::Stream stream = nrbf::readStream(bytes);
  const nrbf::ClassObject& root = stream.rootClass();
  if (root.className() != "SavedConfigData") {
    throw nrbf::FormatError("expected a SavedConfigData record, found class \"" + root.className() + "\"");
  }
  const nrbf::Value* tuto = root.member("tuto");
  // A missing member and one that is not a bool both end as a null pointer, so one check covers
  // both.
  const bool* value = tuto ? std::get_if<bool>(tuto) : nullptr;
  if (!value) throw nrbf::FormatError("the SavedConfigData record has no Boolean member tuto");
  return SavedConfigData{*value};
}

}  // namespace sw::core
