// JSON: a tree whose object members keep document order, and a record reader that fills a record's fields by
// key name (missing keys keep the field's initial value, unknown keys are ignored).
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace sw {

using Json = nlohmann::ordered_json;

// What the application accepts of a document: members in document order make each insertion a linear search,
// and deep nesting exhausts the stack of anything that walks the tree recursively.
struct JsonBounds {
  int maxDepth = 64;
  int64_t maxMembers = 4096;
};

// The parsed document, or none (with a log line naming `what`) when the text is not JSON or crosses the bounds.
std::optional<Json> parseJson(std::string_view text, std::string_view what = "", const JsonBounds& bounds = {});

// The value as JSON text, cut to maxLength characters, for log lines.
std::string excerpt(const Json& value, size_t maxLength = 120);

class JsonRecordReader;

// Logs that a document is not a JSON object.
void logNotAnObject(std::string_view what);

template <class T>
concept JsonRecord = requires(T& t, JsonRecordReader& r) { t.readFields(r); };

// Fills fields from one JSON object. A record type has `void readFields(JsonRecordReader& r)` calling
// r.field("name", member) for each public field, in order.
class JsonRecordReader {
 public:
  explicit JsonRecordReader(const Json& object) : object_(object) {}

  void field(const char* name, std::string& out);
  void field(const char* name, int& out);
  void field(const char* name, float& out);
  void field(const char* name, double& out);
  void field(const char* name, bool& out);

  template <JsonRecord T>
  void field(const char* name, T& out) {
    const Json* v = find(name);
    if (v && v->is_object()) {
      JsonRecordReader sub(*v);
      out.readFields(sub);
    }
  }

  template <class T>
  void field(const char* name, std::vector<T>& out) {
    const Json* v = find(name);
    if (!v || !v->is_array()) return;
    out.clear();
    for (const Json& item : *v) {
      T element{};
      readValue(item, element);
      out.push_back(std::move(element));
    }
  }

 private:
  const Json* find(const char* name) const;
  static void readValue(const Json& v, std::string& out);
  static void readValue(const Json& v, int& out);
  static void readValue(const Json& v, float& out);
  static void readValue(const Json& v, double& out);
  static void readValue(const Json& v, bool& out);
  template <JsonRecord T>
  static void readValue(const Json& v, T& out) {
    if (!v.is_object()) return;
    JsonRecordReader sub(v);
    out.readFields(sub);
  }

  const Json& object_;
};

// Fills a record from JSON text; false (and the record untouched, with a log line) when the text is not a JSON
// object.
template <JsonRecord T>
bool readJsonRecord(std::string_view text, T& record, std::string_view what = "") {
  auto doc = parseJson(text, what);
  if (!doc) return false;
  if (!doc->is_object()) {
    logNotAnObject(what);
    return false;
  }
  JsonRecordReader reader(*doc);
  record.readFields(reader);
  return true;
}

}  // namespace sw
