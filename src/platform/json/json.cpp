/*
 * Parses JSON text under limits on depth and members, and copies fields of the resulting tree into
 * C++ variables. parseJson checks the limits in a first pass and builds the tree in a second;
 * readJsonObject then wraps the root in a JsonRecordReader and hands it to the caller's function.
 * The reader stores a value only when its type fits, so a missing or mismatched member leaves the
 * variable as it was. Nodes point into the tree and are valid only as long as it lives.
 */
#include "platform/json/json.h"

#include <cmath>
#include <limits>

#include "platform/engine/log.h"

namespace sw {

namespace {

// The first pass over a document: checks depth and members without building anything. The parser's own
// callback would do the same in one pass, but it rescans the enclosing array at every object's end (quadratic
// in the number of objects).
class BoundsCheck : public nlohmann::json_sax<Json> {
 public:
  explicit BoundsCheck(const JsonBounds& bounds) : bounds_(bounds) {}
  // Stays null unless a limit was hit. A syntax error also ends the pass with false, so this is
  // what tells the two apart.
  const char* crossed = nullptr;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(0); }
  // A key belongs to the innermost open object, whose count is at the back. Repeated names count
  // each time, and with maxMembers 2 the third key stops the pass.
  bool key(string_t&) override {
    if (!members_.empty() && ++members_.back() > bounds_.maxMembers) return stop("has too many members");
    return true;
  }
  bool end_object() override { return close(); }
  // The -1 only marks the level: arrays count towards the depth, but their elements are not
  // limited in number.
  bool start_array(std::size_t) override { return open(-1); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool open(int64_t first) {
    // Tested before the push, so maxDepth 2 accepts [[1]] and stops at the third opening bracket.
    if (int(members_.size()) >= bounds_.maxDepth) return stop("nests too deep");
    members_.push_back(first);
    return true;
  }
  bool close() {
    if (!members_.empty()) members_.pop_back();
    return true;
  }
  bool stop(const char* why) {
    crossed = why;
    return false;
  }
  const JsonBounds& bounds_;
  // Members of each open object, innermost last (-1 for an array).
  std::vector<int64_t> members_;
};

}  // namespace

std::optional<Json> parseJson(std::string_view text, std::string_view what, const JsonBounds& bounds) {
  std::string_view name = what.empty() ? std::string_view("document") : what;
  BoundsCheck check(bounds);
  // The last two arguments make text after the document an error and refuse comments.
  const bool wellFormed =
      Json::sax_parse(text.begin(), text.end(), &check, nlohmann::detail::input_format_t::json, true, false);
  if (check.crossed) {
    log::warn("json: ", name, " ", check.crossed, " (at most ", bounds.maxDepth, " levels and ",
              bounds.maxMembers, " members an object)");
    return std::nullopt;
  }
  // Within the bounds, the tree is built without a callback: linear in the text.
  Json doc =
      wellFormed ? Json::parse(text.begin(), text.end(), nullptr, false) : Json(Json::value_t::discarded);
  // Covers text that failed the first pass as well as a failed build, since parse is told to
  // return a discarded value instead of throwing.
  if (doc.is_discarded()) {
    log::warn("json: ", name, " is not JSON");
    return std::nullopt;
  }
  return doc;
}

std::string excerpt(const Json& value, size_t maxLength) {
  // Documents come through parseJson, so their depth is bounded and dump() cannot run out of stack.
  std::string text = value.dump();
  // The limit counts bytes and leaves out the dots, so a limit of 10 gives up to 13.
  if (text.size() > maxLength) text = text.substr(0, maxLength) + "...";
  return text;
}

void logNotAnObject(std::string_view what) {
  log::warn("json: ", what.empty() ? std::string_view("document") : what, " is not a JSON object");
}

namespace {
// Turns a node back into the Json at the same address, so it may only be given nodes that came
// from a tree.
const Json& tree(const JsonNode& node) { return *reinterpret_cast<const Json*>(&node); }
}  // namespace

// The document is local to this call, so fill must copy what it needs and keep no node. True means
// that the root was an object, not that the fields in it were found.
bool readJsonObject(std::string_view text, std::string_view what,
                    const std::function<void(JsonRecordReader&)>& fill) {
  auto doc = parseJson(text, what);
  if (!doc) return false;
  if (!doc->is_object()) {
    logNotAnObject(what);
    return false;
  }
  JsonRecordReader reader(recordNode(*doc));
  fill(reader);
  return true;
}

// Null means there is no such member. A member whose value is JSON null is found, and readValue
// then leaves the output alone.
const JsonNode* JsonRecordReader::find(const char* name) const {
  const Json& object = tree(object_);
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &recordNode(*it);
}

bool JsonRecordReader::isObject(const JsonNode& v) { return tree(v).is_object(); }
bool JsonRecordReader::isArray(const JsonNode& v) { return tree(v).is_array(); }

// The pointers refer to the array's own items, in order, and nothing is copied.
std::vector<const JsonNode*> JsonRecordReader::elements(const JsonNode& array) {
  std::vector<const JsonNode*> out;
  for (const Json& item : tree(array)) out.push_back(&recordNode(item));
  return out;
}

void JsonRecordReader::readValue(const JsonNode& node, std::string& out) {
  const Json& v = tree(node);
  if (v.is_string()) out = v.get<std::string>();
}

void JsonRecordReader::readValue(const JsonNode& node, int& out) {
  const Json& v = tree(node);
  // Unsigned must be tested first, because is_number_integer() is true for it too: read as
  // int64_t, 18446744073709551615 would become -1 and pass the range check.
  if (v.is_number_unsigned()) {
    auto x = v.get<uint64_t>();
    if (x <= uint64_t(std::numeric_limits<int>::max())) out = int(x);
  } else if (v.is_number_integer()) {
    auto x = v.get<int64_t>();
    if (x >= std::numeric_limits<int>::min() && x <= std::numeric_limits<int>::max()) out = int(x);
  } else if (v.is_number_float()) {
    double d = v.get<double>();
    // Checked before the cast, since converting an out-of-range double to int is undefined.
    // Fractions are cut towards zero, so 2.9 gives 2 and -2.9 gives -2.
    if (std::isfinite(d) && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max())
      out = int(d);
  }
}

void JsonRecordReader::readValue(const JsonNode& node, float& out) {
  const Json& v = tree(node);
  // Whole numbers are accepted too, while a number written as a string is not.
  if (v.is_number()) out = v.get<float>();
}

void JsonRecordReader::readValue(const JsonNode& node, double& out) {
  const Json& v = tree(node);
  if (v.is_number()) out = v.get<double>();
}

void JsonRecordReader::readValue(const JsonNode& node, bool& out) {
  const Json& v = tree(node);
  // Only true and false count; 0 and 1 leave the output unchanged.
  if (v.is_boolean()) out = v.get<bool>();
}

// The variable's earlier value serves as the default, so callers set it before the call; this
// holds for the overloads below as well.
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
