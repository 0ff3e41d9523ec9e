// A binary record stream shown as JSON text, for maintainers looking at a child's files.
#pragma once
#include <string>
#include <string_view>

#include "platform/nrbf/stream.h"

namespace sw::tool {

// JSON string literal of text; bytes that are not UTF-8 become U+FFFD.
std::string jsonString(std::string_view text);

// The root object of the stream: {"class", "library", "members": {...}}, nested objects inline, and for a
// SavedData record also "stories", the non-empty elements of the list.
std::string recordJson(const nrbf::Stream& stream);

}  // namespace sw::tool
