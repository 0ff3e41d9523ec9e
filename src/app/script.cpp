#include "app/script.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/snapshot.h"
#include "platform/engine/log.h"

namespace sw::host {
namespace {

// Splits on spaces, keeping "quoted text" (with \" inside) as one word.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size() || line[i] == '#') break;
    std::string w;
    if (line[i] == '"') {
      w += '"';
      ++i;
      while (i < line.size() && line[i] != '"') {
        if (line[i] == '\\' && i + 1 < line.size()) w += line[i++];
        w += line[i++];
      }
      w += '"';
      ++i;
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) w += line[i++];
    }
    out.push_back(w);
  }
  return out;
}

std::optional<double> number(const std::string& s) { return parseNumber(s); }

std::string unquote(const std::string& s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
    auto v = parseJson(s);
    if (v && v->is_string()) return v->get<std::string>();
  }
  return s;
}

// A value in a snapshot: scene, time, shared.NAME, node[PATH].FIELD.SUB...
const Json* lookup(const Json& snap, const std::string& expr, std::string& error) {
  std::string rest = expr;
  const Json* at = &snap;
  if (rest.rfind("node[", 0) == 0) {
    size_t close = rest.find(']');
    if (close == std::string::npos) {
      error = "missing ] in " + expr;
      return nullptr;
    }
    std::string path = rest.substr(5, close - 5);
    at = nullptr;
    for (const Json& n : snap["nodes"])
      if (n["path"] == path) {
        at = &n;
        break;
      }
    if (!at) {
      error = "no node " + path;
      return nullptr;
    }
    rest = rest.substr(close + 1);
    if (!rest.empty() && rest[0] == '.') rest.erase(0, 1);
  }
  std::stringstream parts(rest);
  std::string key;
  while (!rest.empty() && std::getline(parts, key, '.')) {
    if (at->is_object() && at->contains(key)) {
      at = &(*at)[key];
    } else if (at->is_array() && number(key) && *number(key) >= 0 && *number(key) < double(at->size()) &&
               *number(key) == std::floor(*number(key))) {
      at = &(*at)[size_t(*number(key))];
    } else {
      error = "no field " + key + " in " + expr;
      return nullptr;
    }
  }
  return at;
}

}  // namespace

std::optional<double> parseNumber(const std::string& s) {
  try {
    size_t used = 0;
    double v = std::stod(s, &used);
    if (used != s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::vector<ScriptCommand>> parseScript(const std::string& text, std::string& error) {
  static const std::vector<std::string> verbs = {"at",    "wait",   "press",    "move",       "release",
                                                 "click", "drag",   "accel",    "key",        "snapshot",
                                                 "screenshot", "camera", "expect", "log", "quit"};
  std::vector<ScriptCommand> out;
  std::istringstream in(text);
  std::string line;
  double cursor = 0;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    auto w = words(line);
    if (w.empty()) continue;
    std::string verb = w[0];
    std::vector<std::string> args(w.begin() + 1, w.end());
    auto bad = [&](const std::string& why) {
      error = "line " + std::to_string(lineNo) + ": " + why;
      return std::nullopt;
    };
    if (std::find(verbs.begin(), verbs.end(), verb) == verbs.end()) return bad("unknown command '" + verb + "'");
    if (verb == "at" || verb == "wait") {
      if (args.size() != 1 || !number(args[0]) || *number(args[0]) < 0 || *number(args[0]) > kMaxScriptSeconds)
        return bad(verb + " takes seconds, 0 to " + std::to_string(int(kMaxScriptSeconds)));
      double v = *number(args[0]);
      if (verb == "wait" && cursor + v > kMaxScriptSeconds)
        return bad("the script runs past " + std::to_string(int(kMaxScriptSeconds)) + " s");
      if (verb == "at" && v < cursor) return bad("at " + args[0] + " is earlier than the line before");
      cursor = verb == "at" ? v : cursor + v;
      continue;
    }
    if (verb == "expect" && args.size() < 2) return bad("expect takes a value, an operator and a value");
    if (verb == "accel" && (args.size() < 2 || !number(args[0]) || !number(args[1])))
      return bad("accel takes x y [z]");
    if ((verb == "snapshot" || verb == "screenshot") && args.size() != 1) return bad(verb + " takes a file");
    if (verb == "drag") {
      size_t fromWords = !args.empty() && args[0].rfind('@', 0) == 0 ? 1 : 2;
      if (args.size() == fromWords + 3) {
        auto s = number(args.back());
        if (!s || *s < 0 || *s > kMaxDragSeconds)
          return bad("drag takes 0 to " + std::to_string(int(kMaxDragSeconds)) + " seconds");
      }
    }
    out.push_back({lineNo, cursor, verb, "", args, line});
  }
  return out;
}

ScriptRunner::ScriptRunner(std::vector<ScriptCommand> commands, Engine& engine, ScriptActions actions,
                           double frameStep)
    : commands_(std::move(commands)), engine_(engine), actions_(std::move(actions)), frameStep_(frameStep) {
  expand();
}

// Clicks and drags become presses, moves and releases on successive frames.
void ScriptRunner::expand() {
  std::vector<ScriptCommand> out;
  for (const ScriptCommand& c : commands_) {
    if (c.verb != "click" && c.verb != "drag") {
      out.push_back(c);
      continue;
    }
    // Node targets are resolved when the press runs; keep the target words and mark the phase.
    ScriptCommand press = c;
    press.origin = c.verb;
    press.verb = "pointer-press";
    out.push_back(press);
    if (c.verb == "drag") {
      // drag FROM TO [SECONDS]: FROM is "X Y" or "@path"; TO is "X Y" or "+DX +DY" relative to FROM.
      double seconds = 0.25;
      size_t fromWords = !c.args.empty() && c.args[0].rfind('@', 0) == 0 ? 1 : 2;
      if (c.args.size() == fromWords + 3) seconds = number(c.args.back()).value_or(0.25);
      int steps = std::max(1, int(std::lround(seconds / frameStep_)));
      for (int k = 1; k <= steps; ++k) {
        ScriptCommand move = c;
        move.origin = c.verb;
        move.verb = "pointer-move";
        move.at = c.at + k * frameStep_;
        move.args.push_back("#" + std::to_string(double(k) / steps));
        out.push_back(move);
      }
      ScriptCommand release = c;
      release.origin = c.verb;
      release.verb = "pointer-release";
      release.at = c.at + (steps + 1) * frameStep_;
      out.push_back(release);
    } else {
      ScriptCommand release = c;
      release.origin = c.verb;
      release.verb = "pointer-release";
      release.at = c.at + frameStep_;
      out.push_back(release);
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const ScriptCommand& a, const ScriptCommand& b) { return a.at < b.at; });
  commands_ = std::move(out);
}

bool ScriptRunner::fail(const ScriptCommand& c, const std::string& why) {
  failed_ = true;
  failure_ = "script line " + std::to_string(c.line) + " (" + c.text + "): " + why;
  log::error(failure_);
  return false;
}

std::optional<Vec2> ScriptRunner::point(const ScriptCommand& c, size_t i, size_t& used) {
  if (i < c.args.size() && c.args[i].rfind('@', 0) == 0) {
    used = 1;
    std::string path = c.args[i].substr(1);
    if (!actions_.nodeScreenPosition) return std::nullopt;
    return actions_.nodeScreenPosition(path);
  }
  used = 2;
  if (i + 1 >= c.args.size()) return std::nullopt;
  auto x = number(c.args[i]), y = number(c.args[i + 1]);
  if (!x || !y) return std::nullopt;
  return Vec2{float(*x), float(*y)};
}

bool ScriptRunner::run(const ScriptCommand& c) {
  const std::string& v = c.verb;
  if (v == "press" || v == "move" || v == "release" || v == "pointer-press" || v == "pointer-move" ||
      v == "pointer-release") {
    size_t used = 0;
    auto p = point(c, 0, used);
    if (!p) return fail(c, "no such point or node on screen");
    PointerAction action = PointerAction::Move;
    if (v == "press" || v == "pointer-press") action = PointerAction::Press;
    if (v == "release" || v == "pointer-release") action = PointerAction::Release;
    Vec2 at = *p;
    if (c.origin == "drag" && c.verb != "pointer-press") {
      // The end point of a drag, reached in proportion on each move.
      size_t toUsed = 0;
      auto to = point(c, used, toUsed);
      bool relative = used < c.args.size() && (c.args[used][0] == '+' || c.args[used][0] == '-');
      if (!to) return fail(c, "drag needs an end point");
      Vec2 end = relative ? *p + *to : *to;
      double f = 1;
      if (!c.args.empty() && c.args.back().rfind('#', 0) == 0) f = number(c.args.back().substr(1)).value_or(1);
      at = *p + (end - *p) * float(f);
    }
    if (!actions_.pointer) return fail(c, "this run has no pointer input");
    actions_.pointer(action, at.x, at.y);
    return true;
  }
  if (v == "accel") {
    if (!actions_.accelerometer) return fail(c, "this run has no accelerometer");
    actions_.accelerometer(float(*number(c.args[0])), float(*number(c.args[1])),
                           c.args.size() > 2 ? float(number(c.args[2]).value_or(-1)) : -1.0f);
    return true;
  }
  if (v == "key") {
    if (c.args.empty() || !actions_.key) return fail(c, "key takes a name");
    bool down = c.args.size() < 2 || c.args[1] != "up";
    actions_.key(c.args[0], down);
    if (c.args.size() < 2) actions_.key(c.args[0], false);
    return true;
  }
  if (v == "snapshot") return writeSnapshot(engine_, c.args[0]) || fail(c, "cannot write the snapshot");
  if (v == "screenshot") {
    if (!actions_.screenshot) return fail(c, "this run renders nothing (screenshots need the renderer)");
    return actions_.screenshot(c.args[0]) || fail(c, "cannot write the screenshot");
  }
  if (v == "camera") {
    std::string error;
    if (!actions_.camera) return fail(c, "this run has no virtual camera");
    return actions_.camera(c.args, error) || fail(c, error);
  }
  if (v == "log") {
    std::string text;
    for (auto& a : c.args) text += (text.empty() ? "" : " ") + unquote(a);
    log::info("script: ", text);
    return true;
  }
  if (v == "quit") {
    quit_ = true;
    return true;
  }
  if (v == "expect") {
    Json snap = takeSnapshot(engine_);
    std::string error;
    const Json* actual = lookup(snap, unquote(c.args[0]), error);
    const std::string& op = c.args[1];
    if (op == "exists") return actual ? true : fail(c, error);
    if (op == "missing") return actual ? fail(c, "it exists") : true;
    if (!actual) return fail(c, error);
    if (c.args.size() < 3) return fail(c, "expect needs a value after " + op);
    auto expected = parseJson(c.args[2]);
    if (!expected) expected = Json(unquote(c.args[2]));
    bool ok = false;
    if (op == "==" || op == "!=") {
      bool same = *actual == *expected;
      if (actual->is_number() && expected->is_number())
        same = std::fabs(actual->get<double>() - expected->get<double>()) <= 1e-9;
      ok = op == "==" ? same : !same;
    } else if (op == "~" || op == "<" || op == "<=" || op == ">" || op == ">=") {
      if (!actual->is_number() || !expected->is_number()) return fail(c, "not a number: " + actual->dump());
      double a = actual->get<double>(), e = expected->get<double>();
      double tol = c.args.size() > 3 ? number(c.args[3]).value_or(1e-3) : 1e-3;
      ok = op == "~"    ? std::fabs(a - e) <= tol
           : op == "<"  ? a < e
           : op == "<=" ? a <= e
           : op == ">"  ? a > e
                        : a >= e;
    } else {
      return fail(c, "unknown operator " + op);
    }
    return ok ? true : fail(c, "actual value " + actual->dump());
  }
  return fail(c, "cannot run " + v);
}

bool ScriptRunner::runDue() {
  while (!failed_ && !quit_ && next_ < commands_.size() && commands_[next_].at <= engine_.time() + 1e-9) {
    run(commands_[next_]);
    ++next_;
  }
  return !failed_;
}

}  // namespace sw::host
