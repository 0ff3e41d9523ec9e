// The tutorial record kept in "config.dat", and its binary object-serialization form.
#pragma once
#include <string>
#include <string_view>

namespace sw::core {

struct SavedConfigData {
  // Written as true; only the file's existence is ever looked at.
  bool tuto = true;

  // The whole file: header, library, the SavedConfigData class with its one Boolean member inline, end.
  std::string toBytes() const;
  // Reads the first root object, which must be a SavedConfigData class with a Boolean member tuto. Throws
  // nrbf::FormatError otherwise.
  static SavedConfigData fromBytes(std::string_view bytes);
};

}  // namespace sw::core
