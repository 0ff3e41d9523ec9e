/*
 * Parses JSON text under limits on depth and object size, and lets record code read it without
 * seeing the JSON library's types. readJsonObject parses a document, wraps its root in a
 * JsonRecordReader and passes that to a callback, which pulls out fields by name. The reader's
 * nodes are references into the parsed tree, so they last only as long as the document. A missing
 * field or one of the wrong type leaves the caller's variable unchanged, so its earlier value
 * serves as the default.
 */
#include "platform/json/json.h"

#include <cmath>
#include <limits>

#include "platform/engine/log.h"

namespace sw {

namespace {

// Thrown from the parser callback to stop at the first bound crossed.
struct OverBounds {
  // Points at a string literal, so nothing has to be freed.
  const char* what;
};

}  // namespace

std::optional<Json> parseJson(std::string_view text, std::string_view what, const JsonBounds& bounds) {
  std::string_view name = what.empty() ? std::string_view("document") : what;
  // Members of each open object, innermost last (-1 for an array).
  std::vector<int64_t> members;
  auto check = [&](int depth, Json::parse_event_t event, Json&) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        // The outermost container has depth 0. With maxDepth 2, [[1]] passes and [[[1]]] stops at
        // its third bracket, before the parser builds more.
        if (depth >= bounds.maxDepth) throw OverBounds{"nests too deep"};
        members.push_back(event == Json::parse_event_t::object_start ? 0 : -1);
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        // Uncovers the count of the enclosing object, which goes on where it stopped.
        if (!members.empty()) members.pop_back();
        break;
      case Json::parse_event_t::key:
        // Counts keys as they are read, so duplicates count too. With maxMembers 2, the third key
        // throws.
        if (!members.empty() && ++members.back() > bounds.maxMembers)
          throw OverBounds{"has too many members"};
        break;
      case Json::parse_event_t::value:
        break;
    }
    return true;
  };
  Json doc;
  try {
    // The false turns off the parser's exceptions for bad syntax: it returns a discarded value
    // instead, which is tested below. OverBounds still passes through to the catch.
    doc = Json::parse(text.begin(), text.end(), check, false);
  } catch (const OverBounds& e) {
    log::warn("json: ", name, " ", e.what, " (at most ", bounds.maxDepth, " levels and ", bounds.maxMembers,
              " members an object)");
    return std::nullopt;
  }
  if (doc.is_discarded()) {
    log::warn("json: ", name, " is not JSON");
    return std::nullopt;
  }
  return doc;
}

std::string excerpt(const Json& value, size_t maxLength) {
  // Documents come through parseJson, so their depth is bounded and dump() cannot run out of stack.
  std::string text = value.dump();
  // maxLength counts bytes and the dots come on top: "abcdef" with 3 gives "abc...".
  if (text.size() > maxLength) text = text.substr(0, maxLength) + "...";
  return text;
}

void logNotAnObject(std::string_view what) {
  log::warn("json: ", what.empty() ? std::string_view("document") : what, " is not a JSON object");
}

namespace {
const Json& tree(const JsonNode& node) { return *reinterpret_cast<const Json*>(&node); }
}  // namespace

bool readJsonObject(std::string_view text, std::string_view what,
                    const std::function<void(JsonRecordReader&)>& fill) {
  auto doc = parseJson(text, what);
  if (!doc) return false;
  if (!doc->is_object()) {
    logNotAnObject(what);
    return false;
  }
  JsonRecordReader reader(recordNode(*doc));
  // doc lives on this stack frame, so fill must not keep the reader or any node. Returning true
  // means an object was read, not that the expected fields were in it.
  fill(reader);
  return true;
}

const JsonNode* JsonRecordReader::find(const char* name) const {
  const Json& object = tree(object_);
  // A node that is not an object acts like one without fields. A field holding JSON null is found,
  // but the readers ignore its type.
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &recordNode(*it);
}

bool JsonRecordReader::isObject(const JsonNode& v) { return tree(v).is_object(); }
bool JsonRecordReader::isArray(const JsonNode& v) { return tree(v).is_array(); }

std::vector<const JsonNode*> JsonRecordReader::elements(const JsonNode& array) {
  std::vector<const JsonNode*> out;
  // The pointers follow the array's order and refer into the tree. Check isArray first: an object
  // would give its values, and a plain number would give itself.
  for (const Json& item : tree(array)) out.push_back(&recordNode(item));
  return out;
}

void JsonRecordReader::readValue(const JsonNode& node, std::string& out) {
  const Json& v = tree(node);
  if (v.is_string()) out = v.get<std::string>();
}

void JsonRecordReader::readValue(const JsonNode& node, int& out) {
  const Json& v = tree(node);
  // Must be tested first, because is_number_integer is true for unsigned values as well, and
  // reading 18446744073709551615 as int64_t would give -1. Values that don't fit, such as
  // 3000000000, leave out unchanged.
  if (v.is_number_unsigned()) {
    auto x = v.get<uint64_t>();
    if (x <= uint64_t(std::numeric_limits<int>::max())) out = int(x);
  } else if (v.is_number_integer()) {
    auto x = v.get<int64_t>();
    if (x >= std::numeric_limits<int>::min() && x <= std::numeric_limits<int>::max()) out = int(x);
  } else if (v.is_number_float()) {
    double d = v.get<double>();
    // Converting a double outside int's range is undefined, so the range is tested before the
    // cast, which cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (std::isfinite(d) && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max())
      out = int(d);
  }
}

void JsonRecordReader::readValue(const JsonNode& node, float& out) {
  const Json& v = tree(node);
  // Integers are accepted too, so 3 reads as 3.0; the string "3" is not.
  if (v.is_number()) out = v.get<float>();
}

void JsonRecordReader::readValue(const JsonNode& node, double& out) {
  const Json& v = tree(node);
  if (v.is_number()) out = v.get<double>();
}

void JsonRecordReader::readValue(const JsonNode& node, bool& out) {
  const Json& v = tree(node);
  // Only true and false count; 0 and 1 leave out unchanged.
  if (v.is_boolean()) out = v.get<bool>();
}

void JsonRecordReader::field(const char* name, std::string& out) {
  if (const JsonNode* v = find(name)) readValue(*v, out);
}
void JsonRecordReader::field(const char* name, int& out) {
  if (const JsonNode* v = find(name)) readValue(*v, out);
}
void JsonRecordReader::field(const char* name, float& out) {
  if (const JsonNode* v = find(name)) readValue(*v, out);
}
void JsonRecordReader::field(const char* name, double& out) {
  if (const JsonNode* v = find(name)) readValue(*v, out);
}
void JsonRecordReader::field(const char* name, bool& out) {
  if (const JsonNode* v = find(name)) readValue(*v, out);
}

}  // namespace sw
