/*
 * Applies one NAME=VALUE text by walking the shared state with a visitor, which compares the name
 * of each field it is shown and acts on the one that matches. The overload that gets called
 * follows the field's own type, so that type decides how the text is parsed. A refused value
 * leaves its field as it was. The visitor cannot return a result, so it keeps the outcome in
 * members that are read once the walk is over.
 */
#include "app/shared_values.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "scenes/scenes.h"

namespace sw::app {
namespace {

// The whole text must be a decimal integer. Empty text is refused first, because strtoll would
// stop at its terminator and pass it as 0.
bool toInteger(const std::string& s, long long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it, so an old error would reject a good
  // number.
  errno = 0;
  out = std::strtoll(s.c_str(), &end, 10);
  return errno == 0 && end && *end == '\0';
}

bool toFloat(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  // Overflow gives infinity and strtod also reads "inf" and "nan"; the finite test refuses them
  // all.
  return end && *end == '\0' && std::isfinite(out);
}

// "x,y" or "x,y,z" or "r,g,b,a" (numbers); a colour also as hex text "333333ff" or "333333".
bool toNumbers(const std::string& s, size_t count, std::vector<float>& out) {
  out.clear();
  size_t start = 0;
  // The bound includes the end of the text so that a trailing comma yields an empty last item:
  // "1,2," fails instead of passing as two numbers.
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    double v;
    if (!toFloat(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start), v))
      return false;
    out.push_back(float(v));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out.size() == count;
}

bool hexColor(const std::string& s, Color& out) {
  if (s.size() != 6 && s.size() != 8) return false;
  // Alpha starts at 1, so six digits give an opaque colour. "333333ff" gives 51/255 = 0.2 for red,
  // green and blue, and 1 for alpha.
  float c[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < s.size(); i += 2) {
    char* end = nullptr;
    std::string pair = s.substr(i, 2);
    long v = std::strtol(pair.c_str(), &end, 16);
    if (!end || *end != '\0') return false;
    c[i / 2] = float(v) / 255.0f;
  }
  out = {c[0], c[1], c[2], c[3]};
  return true;
}

// Both bounds are inclusive.
struct IndexRange {
  std::string_view name;
  long long low, high;
};
// Target ids are two digits at most: the character is the units digit and the style the tens digit.
constexpr IndexRange kIndexRanges[] = {
    {"themeColorId", 0, 49},      {"currentTargetId", 0, 99}, {"oldTargetId", 0, 99},
    {"currentCharacterId", 0, 9}, {"oldCharacterId", -1, 9},  {"currentStyleId", 0, 9},
    {"characterNumber", 0, 2},
};
// Null means the name has no limits beyond those of int.
const IndexRange* indexRange(std::string_view name) {
  for (const IndexRange& r : kIndexRanges)
    if (r.name == name) return &r;
  return nullptr;
}

class Setter : public FieldVisitor {
 public:
  Setter(const std::string& name, const std::string& value) : name_(name), value_(value) {}
  using FieldVisitor::visit;
  void visit(std::string_view n, bool& v) override {
    if (!mine(n)) return;
    if (value_ == "true" || value_ == "1")
      v = true;
    else if (value_ == "false" || value_ == "0")
      v = false;
    else
      wrong("true or false");
  }
  void visit(std::string_view n, int& v) override {
    long long i;
    if (!mine(n)) return;
    // The int range is tested before the narrowing below, so a large number is refused and not
    // wrapped.
    if (!toInteger(value_, i) || i < INT_MIN || i > INT_MAX) return wrong("a whole number");
    // Values that index the application's tables (colours, heads, pictures) stay within them.
    if (const IndexRange* r = indexRange(n); r && (i < r->low || i > r->high)) {
      // themeColorId=50 ends here with "themeColorId takes 0 to 49, not '50'".
      error = name_ + " takes " + std::to_string(r->low) + " to " + std::to_string(r->high) + ", not '" +
              value_ + "'";
      return;
    }
    v = int(i);
  }
  void visit(std::string_view n, int64_t& v) override {
    long long i;
    if (!mine(n)) return;
    if (toInteger(value_, i))
      v = i;
    else
      wrong("a whole number");
  }
  void visit(std::string_view n, float& v) override {
    double d;
    if (!mine(n)) return;
    if (toFloat(value_, d))
      v = float(d);
    else
      wrong("a number");
  }
  void visit(std::string_view n, double& v) override {
    double d;
    if (!mine(n)) return;
    if (toFloat(value_, d))
      v = d;
    else
      wrong("a number");
  }
  void visit(std::string_view n, std::string& v) override {
    if (mine(n)) v = value_;
  }
  void visit(std::string_view n, Vec2& v) override {
    std::vector<float> f;
    if (!mine(n)) return;
    if (toNumbers(value_, 2, f))
      v = {f[0], f[1]};
    else
      wrong("x,y");
  }
  void visit(std::string_view n, Vec3& v) override {
    std::vector<float> f;
    if (!mine(n)) return;
    if (toNumbers(value_, 3, f))
      v = {f[0], f[1], f[2]};
    else
      wrong("x,y,z");
  }
  void visit(std::string_view n, Color& v) override {
    std::vector<float> f;
    if (!mine(n)) return;
    // "333333" parses as one number, not four, and so still reaches the hex reading.
    if (toNumbers(value_, 4, f))
      v = {f[0], f[1], f[2], f[3]};
    else if (!hexColor(value_, v))
      wrong("r,g,b,a or hex text like 333333ff");
  }
  // References and lists count as found, so the message says why they cannot be set and not that
  // the name is unknown.
  void visit(std::string_view n, ReferenceSlot&) override {
    if (mine(n)) wrong("nothing: it refers to a node");
  }
  void visit(std::string_view n, ListSlot&) override {
    if (mine(n)) wrong("nothing: it is a list");
  }

  bool found = false;
  std::string error;
  std::vector<std::string> names;

 private:
  // Each visit calls this first, so names collects the whole list for the unknown-name message
  // even when nothing matches. The match is exact, including case.
  bool mine(std::string_view n) {
    names.emplace_back(n);
    if (n != name_) return false;
    found = true;
    return true;
  }
  void wrong(const char* kind) { error = name_ + " takes " + kind + ", not '" + value_ + "'"; }
  std::string name_;
  std::string value_;
};

}  // namespace

bool setSharedValue(const std::string& assignment, std::string& error) {
  // Only the first '=' splits, so the value may hold more of them or be empty. Spaces are kept as
  // part of the name or value.
  size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) {
    error = "--set takes NAME=VALUE, not '" + assignment + "'";
    return false;
  }
  Setter set(assignment.substr(0, eq), assignment.substr(eq + 1));
  scenes::visitSharedState(set);
  if (!set.found) {
    error = "--set: no shared value named " + assignment.substr(0, eq) + " (known:";
    for (auto& n : set.names) error += " " + n;
    error += ")";
    return false;
  }
  if (!set.error.empty()) {
    error = "--set " + set.error;
    return false;
  }
  return true;
}

}  // namespace sw::app
