// The assembly name our persisted records carry in their library record.
#pragma once
#include <string_view>

namespace sw::core {

// Written into every record we save; readers match class and member names only, so files of earlier builds
// with other library names still read.
inline constexpr std::string_view kRecordLibraryName =
    "storywall, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

}  // namespace sw::core
