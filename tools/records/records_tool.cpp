/*
 * Shows a record file as JSON or writes a new one. Showing goes from the file's bytes through
 * nrbf::readStream to recordJson; writing builds a core record in memory, turns it into bytes and
 * hands them to the storage layer. The helpers return the exit status, which recordsTool passes on
 * unchanged.
 */
#include "records_tool.h"

#include <cstdio>
#include <string>

#include "core/saved_config_data.h"
#include "core/saved_data.h"
#include "platform/nrbf/stream_reader.h"
#include "platform/storage/storage.h"
#include "record_json.h"

namespace sw::tool {
namespace {

int usage() {
  std::fprintf(stderr,
               "usage: storywall-tool records show FILE\n"
               "       storywall-tool records write FILE --read-list TEXT\n"
               "       storywall-tool records write FILE --config\n");
  return 2;
}

int show(const std::string& path) {
  auto bytes = storage::readFile(path);
  if (!bytes) {
    std::fprintf(stderr, "records: cannot read %s\n", path.c_str());
    return 1;
  }
  // Parsing and conversion finish before printf runs, so an unreadable record puts nothing on
  // stdout.
  try {
    std::printf("%s\n", recordJson(nrbf::readStream(*bytes)).c_str());
    return 0;
  } catch (const nrbf::FormatError& e) {
    std::fprintf(stderr, "records: %s is not a readable record: %s\n", path.c_str(), e.what());
    return 1;
  }
}

int write(const std::string& path, const std::string& bytes) {
  if (!storage::writeFileAtomic(path, bytes)) {
    std::fprintf(stderr, "records: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int recordsTool(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string command = argv[1];
  std::string path = argv[2];
  if (command == "show" && argc == 3) return show(path);
  if (command == "write") {
    std::string option = argc >= 4 ? argv[3] : "";
    // The exact count makes TEXT a single argument, so a list with spaces must be quoted.
    if (option == "--read-list" && argc == 5) return write(path, core::SavedData{argv[4]}.toBytes());
    if (option == "--config" && argc == 4) return write(path, core::SavedConfigData{true}.toBytes());
  }
  return usage();
}

}  // namespace sw::tool
