/*
 * Keeps typed values in one in-memory map that mirrors a small text file. Lookups and changes go
 * through values(), which loads the file on first use; a setter or deletion that changes something
 * then rewrites the whole file at once. Reading and writing share one escaping, so tabs and
 * newlines inside keys or values cannot break the layout of one line per key.
 */
#include "platform/storage/preferences.h"

#include <charconv>
#include <map>
#include <optional>
#include <variant>

#include "platform/engine/log.h"
#include "platform/storage/storage.h"

namespace sw::prefs {
namespace {
constexpr uint64_t kMaxPreferencesBytes = 1 << 20;

// One line per key: a type letter (s, i, f), a tab, the escaped key, a tab, the escaped value.
constexpr std::string_view kFileName = "preferences.txt";
constexpr std::string_view kFirstLine = "storywall preferences 1";

using Value = std::variant<std::string, int, float>;

struct Store {
  bool loaded = false;
  std::map<std::string, Value> values;
};

Store& store() {
  static Store s;
  return s;
}

std::string filePath() { return storage::join(storage::persistentDataPath(), kFileName); }

// Leaves no raw tab, newline or carriage return in the result, so the tabs that split the fields
// and the newline that ends the line stay unambiguous. The backslash is doubled so that unescape
// can tell a real one from a code.
std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Reverses escape. A backslash at the very end, or before a character that escape never puts
// there, makes the whole text invalid.
std::optional<std::string> unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

// Accepts only text that is a number from its first character to its last: "12" gives 12, while
// "12x", " 12", an empty field and a number too large for T give nullopt. from_chars ignores the
// locale.
template <class T>
std::optional<T> parseNumber(std::string_view text) {
  T v{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// to_chars without a precision writes the shortest text that reads back as the same value, so a
// float survives saving and loading unchanged.
template <class T>
std::string formatNumber(T v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// All or nothing: one bad line rejects the file, so a part of it is never taken for the whole.
// When a key occurs twice, the later line wins.
std::optional<std::map<std::string, Value>> parse(std::string_view text) {
  std::map<std::string, Value> values;
  size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos)
      return std::nullopt;  // every line ends with a newline; a torn tail is damage
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    if (first) {
      if (line != kFirstLine) return std::nullopt;
      first = false;
      continue;
    }
    // The type letter is one character, so the first tab must be at index 1 and the key starts at
    // 2. In "i\tvolume\t7" tab2 is 8, the key is the 6 characters from 2, and the value starts at
    // 9.
    size_t tab1 = line.find('\t');
    size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab1 != 1 || tab2 == std::string_view::npos) return std::nullopt;
    auto key = unescape(line.substr(2, tab2 - 2));
    std::string_view raw = line.substr(tab2 + 1);
    if (!key) return std::nullopt;
    switch (line[0]) {
      case 's': {
        auto v = unescape(raw);
        if (!v) return std::nullopt;
        values[*key] = *v;
        break;
      }
      case 'i': {
        auto v = parseNumber<int>(raw);
        if (!v) return std::nullopt;
        values[*key] = *v;
        break;
      }
      case 'f': {
        auto v = parseNumber<float>(raw);
        if (!v) return std::nullopt;
        values[*key] = *v;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  // No header was seen, which here means that the text was empty.
  if (first) return std::nullopt;
  return values;
}

std::string serialise(const std::map<std::string, Value>& values) {
  std::string out(kFirstLine);
  out += '\n';
  for (const auto& [key, value] : values) {
    if (auto* s = std::get_if<std::string>(&value)) {
      out += "s\t" + escape(key) + "\t" + escape(*s);
    } else if (auto* i = std::get_if<int>(&value)) {
      out += "i\t" + escape(key) + "\t" + formatNumber(*i);
    } else {
      out += "f\t" + escape(key) + "\t" + formatNumber(std::get<float>(value));
    }
    out += '\n';
  }
  return out;
}

std::map<std::string, Value>& values() {
  Store& s = store();
  if (!s.loaded) {
    // Set before the file is tried, so a missing or damaged file is looked at once and not on
    // every call.
    s.loaded = true;
    s.values.clear();
    std::string path = filePath();
    if (storage::exists(path)) {
      // A few keys take a few hundred bytes: a larger file is damaged and is not read.
      auto text = storage::readFile(path, kMaxPreferencesBytes);
      auto parsed = text ? parse(*text) : std::nullopt;
      if (parsed) {
        s.values = std::move(*parsed);
      } else {
        log::warn("prefs: ", path, " is damaged or unreadable; starting with no stored preferences");
      }
    }
  }
  return s.values;
}

void put(const std::string& key, Value value) {
  auto& v = values();
  auto it = v.find(key);
  // Variants compare type and value: the same int again saves nothing, while int 1 over float 1 is
  // a change and is written.
  if (it != v.end() && it->second == value) return;
  v[key] = std::move(value);
  storage::writeFileAtomic(filePath(), serialise(v));
}

template <class T>
T get(const std::string& key, const T& fallback) {
  auto& v = values();
  auto it = v.find(key);
  if (it == v.end()) return fallback;
  // A value stored with another type is not converted: getFloat on a stored int 3 returns the
  // fallback.
  const T* typed = std::get_if<T>(&it->second);
  return typed ? *typed : fallback;
}

}  // namespace

bool hasKey(const std::string& key) { return values().count(key) != 0; }
std::string getString(const std::string& key, const std::string& fallback) { return get(key, fallback); }
int getInt(const std::string& key, int fallback) { return get(key, fallback); }
float getFloat(const std::string& key, float fallback) { return get(key, fallback); }
void setString(const std::string& key, const std::string& value) { put(key, Value(value)); }
void setInt(const std::string& key, int value) { put(key, Value(value)); }
void setFloat(const std::string& key, float value) { put(key, Value(value)); }

void deleteKey(const std::string& key) {
  auto& v = values();
  // An unknown key changes nothing, so no file is written.
  if (v.erase(key) == 0) return;
  storage::writeFileAtomic(filePath(), serialise(v));
}

// The old map stays until values() clears and refills it on the next call.
void reload() { store().loaded = false; }

}  // namespace sw::prefs
