// Records read from JSON by field name (missing keys keep the field's initial value, unknown keys are
// ignored), without the JSON library's headers: what content records and their readers need.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sw {

// A node of the JSON tree (complete only in platform/json; see json.h's recordNode).
struct JsonNode;

class JsonRecordReader;

template <class T>
concept JsonRecord = requires(T& t, JsonRecordReader& r) {
  t.readFields(r);
};

// Fills fields from one JSON object. A record type has `void readFields(JsonRecordReader& r)` calling
// r.field("name", member) for each public field, in order.
class JsonRecordReader {
 public:
  explicit JsonRecordReader(const JsonNode& object) : object_(object) {}

  void field(const char* name, std::string& out);
  void field(const char* name, int& out);
  void field(const char* name, float& out);
  void field(const char* name, double& out);
  void field(const char* name, bool& out);

  template <JsonRecord T>
  void field(const char* name, T& out) {
    const JsonNode* v = find(name);
    if (v && isObject(*v)) {
      JsonRecordReader sub(*v);
      out.readFields(sub);
    }
  }

  template <class T>
  void field(const char* name, std::vector<T>& out) {
    const JsonNode* v = find(name);
    if (!v || !isArray(*v)) return;
    out.clear();
    for (const JsonNode* item : elements(*v)) {
      T element{};
      readValue(*item, element);
      out.push_back(std::move(element));
    }
  }

 private:
  const JsonNode* find(const char* name) const;
  static bool isObject(const JsonNode& v);
  static bool isArray(const JsonNode& v);
  static std::vector<const JsonNode*> elements(const JsonNode& array);
  static void readValue(const JsonNode& v, std::string& out);
  static void readValue(const JsonNode& v, int& out);
  static void readValue(const JsonNode& v, float& out);
  static void readValue(const JsonNode& v, double& out);
  static void readValue(const JsonNode& v, bool& out);
  template <JsonRecord T>
  static void readValue(const JsonNode& v, T& out) {
    if (!isObject(v)) return;
    JsonRecordReader sub(v);
    out.readFields(sub);
  }

  const JsonNode& object_;
};

// Parses text and hands its top object to fill; false (fill not called, with a log line naming `what`)
// when the text is not a JSON object.
bool readJsonObject(std::string_view text, std::string_view what,
                    const std::function<void(JsonRecordReader&)>& fill);

// Fills a record from JSON text; false (and the record untouched, with a log line) when the text is not a
// JSON object.
template <JsonRecord T>
bool readJsonRecord(std::string_view text, T& record, std::string_view what = "") {
  return readJsonObject(text, what, [&](JsonRecordReader& r) { record.readFields(r); });
}

}  // namespace sw
