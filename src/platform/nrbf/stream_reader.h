// Reads a binary object-serialization stream into its object graph, checking every length against the input.
#pragma once
#include <string_view>

#include "platform/nrbf/stream.h"

namespace sw::nrbf {

// Reads records from the header up to the first MessageEnd; bytes after it are ignored. Throws FormatError on
// a truncated or malformed stream, an unsupported record, a duplicate object id, a reference to an object
// that never comes, or a root object that is missing. Memory use stays proportional to the input's size.
Stream readStream(std::string_view bytes);

}  // namespace sw::nrbf
