/*
 * Turns a parsed record stream into indented JSON text. recordJson starts a Printer at the root
 * object; object() and value() then call each other to follow references, while printed_ remembers
 * the ids already written out. Names and texts from the stream pass through jsonString, which
 * escapes them and replaces invalid UTF-8. The printed ids belong to one pass, so each recordJson
 * call makes a new Printer.
 */
#include "record_json.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace sw::tool {
namespace {

// Length of the UTF-8 sequence starting at text[i], or 0 when it is not a valid one.
size_t utf8Length(std::string_view text, size_t i) {
  // char may be signed; the cast gives 0 to 255, which the shifts and comparisons below rely on.
  auto byte = [&](size_t k) { return uint8_t(text[k]); };
  uint8_t lead = byte(i);
  // The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A stray
  // continuation byte such as 0x80 fits no pattern and gives 0.
  size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
  if (n == 0 || i + n > text.size()) return 0;
  // The mask keeps the lead byte's payload bits, and each further byte adds six: C3 A9 gives 3,
  // then (3 << 6) | 0x29 = 0xE9.
  uint32_t cp = n == 1 ? lead : lead & (0x7f >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3f);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // kMin is indexed by length. C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach, so
  // it is refused.
  if (cp < kMin[n] || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff) return 0;
  return n;
}

// Keeps only a reference to the stream, which must outlive the Printer.
class Printer {
 public:
  explicit Printer(const nrbf::Stream& stream) : stream_(stream) {}

  std::string object(const nrbf::ClassObject& object, int32_t id, int indent) {
    // Marked before the members are printed, so a member that leads back to this object becomes a
    // ref instead of recursing.
    printed_.insert(id);
    std::string pad(size_t(indent + 2), ' ');
    std::string out = "{\n" + pad + "\"class\": " + jsonString(object.className()) + ",\n";
    out += pad + "\"library\": " + jsonString(stream_.libraryOf(object)) + ",\n";
    out += pad + "\"members\": {";
    const auto& names = object.layout->memberNames;
    // Stops at the shorter of the two lists, so a missing value is never indexed.
    for (size_t i = 0; i < names.size() && i < object.values.size(); ++i) {
      out += i ? ",\n" : "\n";
      out += pad + "  " + jsonString(names[i]) + ": " + value(object.values[i], indent + 4);
    }
    out += names.empty() ? "}" : "\n" + pad + "}";
    if (object.className() == "SavedData") out += ",\n" + pad + "\"stories\": " + stories(object);
    out += "\n" + std::string(size_t(indent), ' ') + "}";
    return out;
  }

 private:
  std::string value(const nrbf::Value& v, int indent) {
    if (std::holds_alternative<nrbf::Null>(v)) return "null";
    if (const bool* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    if (const int64_t* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    if (const uint64_t* u = std::get_if<uint64_t>(&v)) return std::to_string(*u);
    if (const double* d = std::get_if<double>(&v)) {
      // JSON has no literal for these values, so they are written as strings.
      if (!std::isfinite(*d)) return jsonString(std::isnan(*d) ? "NaN" : *d > 0 ? "Infinity" : "-Infinity");
      char buf[40];
      // 17 significant digits are enough to read the same double back.
      std::snprintf(buf, sizeof buf, "%.17g", *d);
      return buf;
    }
    if (const auto* t = std::get_if<nrbf::PrimitiveText>(&v)) return jsonString(t->text);
    // The other kinds are handled above; std::get throws if this is not a reference.
    int32_t id = std::get<nrbf::ObjectRef>(v).id;
    const nrbf::Object* target = stream_.find(id);
    // Strings lead to no further objects, so they are written in full each time and not entered in
    // printed_.
    if (const auto* text = std::get_if<std::string>(target)) return jsonString(*text);
    // Each object is written out once, and only so deep: a crafted chain or a web of references would
    // otherwise take time and memory far beyond the file's size (or print for ever, for a cycle).
    if (printed_.count(id) || indent / 4 >= kMaxNesting) return "{\"ref\": " + std::to_string(id) + "}";
    return object(std::get<nrbf::ClassObject>(*target), id, indent);
  }

  std::string stories(const nrbf::ClassObject& object) {
    const nrbf::Value* member = object.member("histoiresLus");
    std::optional<std::string> list;
    if (member) {
      // A member that is not a string leaves the list empty, so the rest of the record still
      // prints.
      try {
        list = stream_.stringValue(*member);
      } catch (const nrbf::FormatError&) {
      }
    }
    std::string out = "[";
    std::string_view rest = list ? std::string_view(*list) : std::string_view();
    bool first = true;
    // Empty elements are dropped: ",3,,12" gives ["3", "12"].
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      std::string_view entry = rest.substr(0, comma);
      if (!entry.empty()) {
        out += (first ? "" : ", ") + jsonString(entry);
        first = false;
      }
      // Needed to end the loop: npos + 1 wraps to 0, which would remove nothing.
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    return out + "]";
  }

  const nrbf::Stream& stream_;
  // Each level adds 4 to the indent, so objects print down to indent 60; at 64, 64 / 4 = 16 and a
  // ref is written.
  static constexpr int kMaxNesting = 16;
  std::set<int32_t> printed_;
};

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8Length(text, i);
    if (n == 0) {
      out += "\\ufffd";
      // Skips one byte only, so a valid character right after a bad byte is kept.
      ++i;
      continue;
    }
    char c = text[i];
    if (n > 1) {
      out.append(text.substr(i, n));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (uint8_t(c) < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(uint8_t(c)));
      out += buf;
    } else {
      out += c;
    }
    i += n;
  }
  return out + "\"";
}

std::string recordJson(const nrbf::Stream& stream) {
  return Printer(stream).object(stream.rootClass(), stream.rootId, 0);
}

}  // namespace sw::tool
