// The read-stories record kept in "playerInfo.dat", and its binary object-serialization form.
#pragma once
#include <string>
#include <string_view>

namespace sw::core {

struct SavedData {
  // Asset ids of the stories read, each followed by ",".
  std::string histoiresLus;

  // The whole file: header, library, the SavedData class with its one String member, the string, end.
  std::string toBytes() const;
  // Reads the first root object, which must be a SavedData class with a histoiresLus string member (a null
  // string reads as empty). Throws nrbf::FormatError otherwise.
  static SavedData fromBytes(std::string_view bytes);
};

}  // namespace sw::core
