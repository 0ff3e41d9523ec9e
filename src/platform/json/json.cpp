#include "platform/json/json.h"

#include <cmath>
#include <limits>

#include "platform/engine/log.h"

namespace sw {

std::optional<Json> parseJson(std::string_view text, std::string_view what) {
  Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded()) {
    log::warn("json: ", what.empty() ? std::string_view("document") : what, " is not JSON");
    return std::nullopt;
  }
  return doc;
}

void logNotAnObject(std::string_view what) {
  log::warn("json: ", what.empty() ? std::string_view("document") : what, " is not a JSON object");
}

const Json* JsonRecordReader::find(const char* name) const {
  if (!object_.is_object()) return nullptr;
  auto it = object_.find(name);
  return it == object_.end() ? nullptr : &*it;
}

void JsonRecordReader::readValue(const Json& v, std::string& out) {
  if (v.is_string()) out = v.get<std::string>();
}

void JsonRecordReader::readValue(const Json& v, int& out) {
  if (v.is_number_integer()) {
    auto x = v.get<int64_t>();
    if (x >= std::numeric_limits<int>::min() && x <= std::numeric_limits<int>::max()) out = int(x);
  } else if (v.is_number_float()) {
    double d = v.get<double>();
    if (std::isfinite(d) && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max())
      out = int(d);
  }
}

void JsonRecordReader::readValue(const Json& v, float& out) {
  if (v.is_number()) out = v.get<float>();
}

void JsonRecordReader::readValue(const Json& v, double& out) {
  if (v.is_number()) out = v.get<double>();
}

void JsonRecordReader::readValue(const Json& v, bool& out) {
  if (v.is_boolean()) out = v.get<bool>();
}

void JsonRecordReader::field(const char* name, std::string& out) {
  if (const Json* v = find(name)) readValue(*v, out);
}
void JsonRecordReader::field(const char* name, int& out) {
  if (const Json* v = find(name)) readValue(*v, out);
}
void JsonRecordReader::field(const char* name, float& out) {
  if (const Json* v = find(name)) readValue(*v, out);
}
void JsonRecordReader::field(const char* name, double& out) {
  if (const Json* v = find(name)) readValue(*v, out);
}
void JsonRecordReader::field(const char* name, bool& out) {
  if (const Json* v = find(name)) readValue(*v, out);
}

}  // namespace sw
