// JSON: a tree whose object members keep document order (with the record reader of json_record.h, which
// fills a record's fields by key name).
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json_record.h"

namespace sw {

using Json = nlohmann::ordered_json;

// What the application accepts of a document: members in document order make each insertion a linear search,
// and deep nesting exhausts the stack of anything that walks the tree recursively.
struct JsonBounds {
  int maxDepth = 64;
  int64_t maxMembers = 4096;
};

// The parsed document, or none (with a log line naming `what`) when the text is not JSON or crosses the
// bounds.
std::optional<Json> parseJson(std::string_view text, std::string_view what = "",
                              const JsonBounds& bounds = {});

// The value as JSON text, cut to maxLength characters, for log lines.
std::string excerpt(const Json& value, size_t maxLength = 120);

// Logs that a document is not a JSON object.
void logNotAnObject(std::string_view what);

// The record reader's view of a node of the tree: `JsonRecordReader reader(recordNode(doc));`.
inline const JsonNode& recordNode(const Json& value) { return *reinterpret_cast<const JsonNode*>(&value); }

}  // namespace sw
