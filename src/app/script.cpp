/*
 * Reads QA scripts and plays them against a running engine. parseScript checks the text before the
 * run and gives each command a game time; the runner then expands clicks and drags into pointer
 * steps, sorts by time, and runs in runDue what the engine's clock has reached. Input goes out
 * through the functions in ScriptActions, while expect takes a snapshot and looks its value up
 * there. The first failure stops the script; a name that is unknown or ambiguous is also marked as
 * a script error, apart from an expectation that did not hold.
 */
#include "app/script.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/node_address.h"
#include "app/snapshot.h"
#include "platform/engine/log.h"
#include "platform/ui/ui_event_router.h"

namespace sw::app {
namespace {

// Splits on spaces, keeping "quoted text" (with \" inside) as one word.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    // A '#' starts a comment only where a word would start, so "@Row#2" stays whole. It also means
    // that no word of a script begins with '#', which leaves that character free for the marks
    // expand() adds.
    if (i >= line.size() || line[i] == '#') break;
    std::string w;
    if (line[i] == '"') {
      // The quotes stay on the word, so that "3" in quotes can later be told from the number 3. A
      // missing closing quote is added at the end of the line.
      w += '"';
      ++i;
      while (i < line.size() && line[i] != '"') {
        // A backslash is copied along with the character after it, so \" does not end the word;
        // unquote() decodes the pair.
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
  // Decoded as a JSON string, escapes included; a word that is not valid JSON comes back as it is,
  // quotes and all.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
    auto v = parseJson(s);
    if (v && v->is_string()) return v->get<std::string>();
  }
  return s;
}

// Follows FIELD.SUB... (object keys, array indices) from a value of the snapshot.
const Json* follow(const Json* at, const std::string& rest, const std::string& expr, std::string& error) {
  // The result points into the snapshot, so it is good only as long as the snapshot lives. With an
  // empty rest it is the starting value itself. "nodes.0.path" goes through a key, an index and a
  // key; an index must be whole and inside the list before it is cast.
  std::stringstream parts(rest);
  std::string key;
  while (!rest.empty() && std::getline(parts, key, '.')) {
    if (at->is_object() && at->contains(key)) {
      at = &(*at)[key];
    } else if (auto n = number(key);
               at->is_array() && n && *n >= 0 && *n < double(at->size()) && *n == std::floor(*n)) {
      at = &(*at)[size_t(*n)];
    } else {
      error = "no field ";
      error.append(key).append(" in ").append(expr);
      return nullptr;
    }
  }
  return at;
}

const Json* nodeOf(const Json& snap, const std::string& address) {
  for (const Json& n : snap["nodes"])
    if (n["path"] == address) return &n;
  return nullptr;
}

// The snapshot key of a component on its node: its type, with #k for the k-th of that type there.
std::string componentKey(const Component& c) {
  // Destroyed components are not counted: of three Buttons whose first is destroyed, the last sees
  // one before it and becomes "Button#2". The first live one has no number.
  int same = 0;
  for (auto& other : c.node().components()) {
    if (other.get() == &c) break;
    if (!other->destroyed() && std::string_view(other->typeName()) == c.typeName()) ++same;
  }
  return same == 0 ? std::string(c.typeName()) : std::string(c.typeName()) + "#" + std::to_string(same + 1);
}

bool topLevel(const std::string& key) {
  static const char* const keys[] = {"scene", "sceneName", "time",       "frame", "shared",
                                     "nodes", "opened",    "animations", "audio", "scenes"};
  for (const char* k : keys)
    if (key == k) return true;
  return false;
}

// A value in a snapshot: scene, time, shared.NAME, opened.N, node[NAME].FIELD.SUB..., Type.field.SUB...
// NAME is a node address, a path suffix naming one node, or Type.field[.N]. Names that are unknown or
// ambiguous set nameError; `missing` is set when no such node exists now (a reference field that is
// empty, or, with nameError, a node name that matches nothing).
const Json* lookup(const Json& snap, const Scene* scene, const std::string& expr, std::string& error,
                   bool& nameError, bool& missing) {
  nameError = false;
  missing = false;
  if (expr.rfind("node[", 0) == 0) {
    size_t close = expr.find(']');
    if (close == std::string::npos) {
      error = "missing ] in " + expr;
      nameError = true;
      return nullptr;
    }
    std::string name = expr.substr(5, close - 5);
    std::string rest = expr.substr(close + 1);
    if (!rest.empty() && rest[0] == '.') rest.erase(0, 1);
    if (!scene) {
      error = "no scene is running";
      return nullptr;
    }
    NodeLookup found = findNode(*scene, name);
    if (!found.node) {
      // A node that does not exist is what "missing" checks (an unknown name elsewhere is an error); an
      // ambiguous name or a bad field is always an error.
      error = found.empty ? name + " refers to no node" : found.error;
      // This rests on how findNode words its error: if that text changes, "expect node[NAME]
      // missing" on an absent node turns into a script error.
      bool unknown = !found.empty && found.error.rfind("no node named", 0) == 0;
      missing = found.empty || unknown;
      nameError = !found.empty;
      return nullptr;
    }
    const Json* at = nodeOf(snap, addressOf(*found.node));
    if (!at) {
      missing = true;
      error = "no node " + name;
      return nullptr;
    }
    return follow(at, rest, expr, error);
  }
  std::string head = expr.substr(0, expr.find('.'));
  if (topLevel(head)) {
    const Json* at = follow(&snap, expr, expr, error);
    // The shared state's names are fixed: one it does not have is a script error, like an unknown --set.
    if (!at && head == "shared") {
      // For "shared.coins.x" this cuts out "coins"; min keeps the start inside the text when
      // nothing follows the head. Only an absent name is a script error; a missing part below a
      // known one is a failed expectation.
      std::string name = expr.substr(std::min(expr.size(), head.size() + 1));
      name = name.substr(0, name.find('.'));
      nameError = !snap["shared"].contains(name);
    }
    return at;
  }
  // Type.field...: a field of the scene's only component of that type.
  size_t dot = expr.find('.');
  std::vector<Component*> found = scene ? componentsOfType(*scene, head) : std::vector<Component*>{};
  // Set ahead of the checks, as each return down to the field test means a wrong name. It is
  // cleared once type and field are known, so a missing index deeper down only fails the
  // expectation.
  nameError = true;
  if (dot == std::string::npos || found.empty()) {
    error = "unknown value " + expr +
            (dot == std::string::npos ? "" : " (no component " + head + " in the scene)");
    return nullptr;
  }
  // Two components of the type are refused rather than the first one taken;
  // node[NAME].components.TYPE.FIELD still reaches either.
  if (found.size() > 1) {
    error = "the name " + head + " is ambiguous: " + std::to_string(found.size()) +
            " components of that type (" + addressOf(found[0]->node()) + ", " + addressOf(found[1]->node()) +
            (found.size() > 2 ? ", ..." : "") + ")";
    return nullptr;
  }
  const Json* node = nodeOf(snap, addressOf(found[0]->node()));
  const Json* fields = node ? &(*node)["components"][componentKey(*found[0])] : nullptr;
  std::string rest = expr.substr(dot + 1);
  std::string field = rest.substr(0, rest.find('.'));
  if (!fields || !fields->is_object() || !fields->contains(field)) {
    error = head + " has no field " + field;
    return nullptr;
  }
  nameError = false;
  return follow(fields, rest, expr, error);
}

// Words a point takes at args[i]: 1 for "@NAME", 2 for two numbers, 0 when neither is there.
size_t pointWords(const std::vector<std::string>& args, size_t i) {
  if (i < args.size() && args[i].rfind('@', 0) == 0) return args[i].size() > 1 ? 1 : 0;
  if (i + 1 < args.size() && number(args[i]) && number(args[i + 1])) return 2;
  return 0;
}

bool allNumbers(const std::vector<std::string>& args, size_t from) {
  for (size_t i = from; i < args.size(); ++i)
    if (!number(args[i])) return false;
  return true;
}

const std::vector<std::string>& expectOperators() {
  static const std::vector<std::string> ops = {"==", "!=",     "~",       "<",        "<=",   ">",
                                               ">=", "exists", "missing", "contains", "lacks"};
  return ops;
}

// What is wrong with a line's arguments, checked before the run so that a malformed line is a bad script
// (status 2), never a failed expectation.
std::optional<std::string> badArguments(const std::string& verb, const std::vector<std::string>& args) {
  // Every word must belong to the point, so "click 10 20 30" is refused. Whether a named node
  // exists shows only when the command runs.
  if (verb == "press" || verb == "move" || verb == "release" || verb == "click") {
    size_t used = pointWords(args, 0);
    if (used == 0 || used != args.size()) return verb + " takes X Y or @NAME";
  }
  if (verb == "where" && (args.size() != 1 || args[0].rfind('@', 0) != 0))
    return std::string("where takes @NAME");
  if (verb == "drag") {
    // From a point or a node, to a point, a move relative to the start or a node.
    size_t from = pointWords(args, 0);
    // In "drag @Card +0 -200 0.5" FROM takes 1 word and TO takes 2, so a fourth word can only be
    // the seconds.
    size_t to = from == 0 ? 0 : pointWords(args, from);
    if (to == 0 || (args.size() != from + to && args.size() != from + to + 1) ||
        (args.size() == from + to + 1 && !number(args.back())))
      return std::string("drag takes FROM TO [SECONDS], each point X Y or @NAME (TO also +DX +DY)");
    if (args.size() == from + to + 1) {
      double seconds = *number(args.back());
      if (seconds < 0 || seconds > kMaxDragSeconds)
        return "drag takes 0 to " + std::to_string(int(kMaxDragSeconds)) + " seconds";
    }
  }
  if (verb == "accel" && (args.size() < 2 || args.size() > 3 || !allNumbers(args, 0)))
    return std::string("accel takes X Y [Z]");
  if (verb == "key" &&
      (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "down" && args[1] != "up")))
    return std::string("key takes NAME [down|up]");
  if ((verb == "snapshot" || verb == "screenshot") && args.size() != 1) return verb + " takes a file";
  if (verb == "wheel" && (args.size() != 2 || !allNumbers(args, 0))) return std::string("wheel takes DX DY");
  if (verb == "camera") {
    const std::string sub = args.empty() ? "" : args[0];
    // n counts the words after the subcommand. The test below also makes sure that they are
    // numbers, which is why their values can then be read without asking again.
    size_t n = args.empty() ? 0 : args.size() - 1;
    bool ok = allNumbers(args, 1) && ((sub == "look" && n >= 2 && n <= 4) || (sub == "pan" && n == 2) ||
                                      (sub == "zoom" && n == 1) || (sub == "away" && n == 0));
    if (!ok) return std::string("camera takes: look T DISTANCE [TILT [ROLL]], pan DX DY, zoom FACTOR, away");
    // The virtual camera holds the ten targets of the wall; a zoom scales the picture by a factor above 0.
    if (sub == "look") {
      double target = *number(args[1]);
      if (target != std::floor(target) || target < 0 || target > 9)
        return "camera look takes a target 0 to 9, not " + args[1];
      if (!(*number(args[2]) > 0)) return "camera look takes a distance above 0, not " + args[2];
    }
    if (sub == "zoom" && !(*number(args[1]) > 0 && std::isfinite(*number(args[1]))))
      return "camera zoom takes a factor above 0, not " + args[1];
  }
  if (verb == "expect") {
    if (args.size() < 2) return std::string("expect takes a value, an operator and a value");
    const std::string& op = args[1];
    const auto& ops = expectOperators();
    if (std::find(ops.begin(), ops.end(), op) == ops.end()) return "unknown operator " + op;
    // exists and missing take nothing after them, ~ takes a value and perhaps a tolerance, the
    // others take one value. Whether the left side is a number can be checked only at run time.
    bool presence = op == "exists" || op == "missing";
    if (presence && args.size() != 2) return op + " takes no value after it";
    if (!presence && args.size() < 3) return "expect needs a value after " + op;
    bool numeric = op == "~" || op == "<" || op == "<=" || op == ">" || op == ">=";
    if (numeric && !number(args[2])) return op + " compares numbers: " + args[2] + " is not a number";
    if (op == "~" ? args.size() > 4 : !presence && args.size() > 3) return "expect has words left over";
    if (op == "~" && args.size() == 4 && !number(args[3]))
      return "the tolerance " + args[3] + " is not a number";
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> parseNumber(const std::string& s) {
  try {
    // stod stops at the first character it cannot use, and throws when there is no number or it is
    // too large. used catches leftovers: "3s" reads one of two characters and is refused. inf and
    // nan are refused as well.
    size_t used = 0;
    double v = std::stod(s, &used);
    if (used != s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::vector<ScriptCommand>> parseScript(const std::string& text, std::string& error) {
  static const std::vector<std::string> verbs = {
      "at",       "wait",       "press",  "move",   "release", "click", "drag",  "accel", "key",
      "snapshot", "screenshot", "camera", "expect", "log",     "quit",  "where", "wheel"};
  std::vector<ScriptCommand> out;
  std::istringstream in(text);
  std::string line;
  // The game time of the next command. at sets it and wait adds to it, and neither is stored:
  // after "at 2" and "wait 0.5" a click gets 2.5. Clicks and drags do not move it on.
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
    if (std::find(verbs.begin(), verbs.end(), verb) == verbs.end())
      return bad("unknown command '" + verb + "'");
    if (verb == "at" || verb == "wait") {
      if (args.size() != 1 || !number(args[0]) || *number(args[0]) < 0 ||
          *number(args[0]) > kMaxScriptSeconds)
        return bad(verb + " takes seconds, 0 to " + std::to_string(int(kMaxScriptSeconds)));
      double v = *number(args[0]);
      if (verb == "wait" && cursor + v > kMaxScriptSeconds)
        return bad("the script runs past " + std::to_string(int(kMaxScriptSeconds)) + " s");
      // Time cannot go back, so the commands come out in order of time; the same time again is
      // fine.
      if (verb == "at" && v < cursor) return bad("at " + args[0] + " is earlier than the line before");
      cursor = verb == "at" ? v : cursor + v;
      continue;
    }
    if (auto why = badArguments(verb, args)) return bad(*why);
    // The whole line is kept for failure messages; origin stays empty until expand() fills it for
    // clicks and drags.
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
    // verb is about to change, and run() needs to know which steps come from a drag.
    press.origin = c.verb;
    press.verb = "pointer-press";
    out.push_back(press);
    if (c.verb == "drag") {
      // drag FROM TO [SECONDS]: FROM is "X Y" or "@path"; TO is "X Y" or "+DX +DY" relative to FROM.
      double seconds = 0.25;
      size_t fromWords = !c.args.empty() && c.args[0].rfind('@', 0) == 0 ? 1 : 2;
      if (c.args.size() == fromWords + 3) seconds = number(c.args.back()).value_or(0.25);
      // At 1/60 s a frame, 0.25 s gives 15 moves, the last at +15/60 s, and the release follows at
      // +16/60 s. A drag of 0 seconds still gets one move.
      int steps = std::max(1, int(std::lround(seconds / frameStep_)));
      for (int k = 1; k <= steps; ++k) {
        ScriptCommand move = c;
        move.origin = c.verb;
        move.verb = "pointer-move";
        move.at = c.at + k * frameStep_;
        // The share of the way done, as an extra last word: the first of 15 moves carries
        // "#0.066667", the last "#1.000000". The release has no mark and so lands on the end.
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
  // Later steps of a drag fall among the commands after it, so a snapshot 0.1 s into a drag of
  // 0.25 s sees it under way. The sort is stable to keep script order at equal times. Two clicks
  // with no wait between them thus run as press, press, release, release.
  std::stable_sort(out.begin(), out.end(),
                   [](const ScriptCommand& a, const ScriptCommand& b) { return a.at < b.at; });
  commands_ = std::move(out);
}

bool ScriptRunner::fail(const ScriptCommand& c, const std::string& why) {
  // The result is always false, so that callers can write return fail(...) or put it after ||.
  failed_ = true;
  failure_ = "script line " + std::to_string(c.line) + " (" + c.text + "): " + why;
  log::error(failure_);
  return false;
}

bool ScriptRunner::error(const ScriptCommand& c, const std::string& why) {
  scriptError_ = true;
  return fail(c, why);
}

std::optional<Vec2> ScriptRunner::point(const ScriptCommand& c, size_t i, size_t& used, std::string& why,
                                        bool& nameError) {
  nameError = false;
  if (i < c.args.size() && c.args[i].rfind('@', 0) == 0) {
    used = 1;
    std::string name = c.args[i].substr(1);
    Scene* scene = engine_.activeScene();
    if (!scene) {
      why = "no scene is running";
      return std::nullopt;
    }
    NodeLookup found = findNode(*scene, name);
    if (!found.node) {
      nameError = !found.empty;
      why = found.empty ? name + " refers to no node" : found.error;
      return std::nullopt;
    }
    auto p = ui::pressablePositionOf(*found.node);
    if (!p) why = name + " is not shown on the screen";
    return p;
  }
  used = 2;
  why = "no such point";
  if (i + 1 >= c.args.size()) return std::nullopt;
  auto x = number(c.args[i]), y = number(c.args[i + 1]);
  if (!x || !y) return std::nullopt;
  return Vec2{float(*x), float(*y)};
}

// True when the command succeeded. runDue() ignores the result and goes by failed_, so a path that
// goes wrong must pass through fail() or error().
bool ScriptRunner::run(const ScriptCommand& c) {
  const std::string& v = c.verb;
  if (v == "press" || v == "move" || v == "release" || v == "pointer-press" || v == "pointer-move" ||
      v == "pointer-release") {
    size_t used = 0;
    std::string why;
    bool nameError = false;
    auto p = point(c, 0, used, why, nameError);
    if (!p) return nameError ? error(c, why) : fail(c, why);
    PointerAction action = PointerAction::Move;
    if (v == "press" || v == "pointer-press") action = PointerAction::Down;
    if (v == "release" || v == "pointer-release") action = PointerAction::Up;
    Vec2 at = *p;
    if (c.origin == "drag" && c.verb != "pointer-press") {
      // The end point of a drag, reached in proportion on each move.
      size_t toUsed = 0;
      auto to = point(c, used, toUsed, why, nameError);
      // The sign alone decides, so "-5 10" as TO is a move from the start, not a position.
      bool relative = used < c.args.size() && (c.args[used][0] == '+' || c.args[used][0] == '-');
      if (!to && nameError) return error(c, why);
      if (!to) return fail(c, "drag needs an end point");
      Vec2 end = relative ? *p + *to : *to;
      double f = 1;
      if (!c.args.empty() && c.args.back().rfind('#', 0) == 0)
        f = number(c.args.back().substr(1)).value_or(1);
      // From 100 300 with +0 -200 the end is 100 100; at a share of 0.5 the pointer is at 100 200.
      at = *p + (end - *p) * float(f);
    }
    if (!actions_.pointer) return fail(c, "this run has no pointer input");
    actions_.pointer(action, at.x, at.y);
    return true;
  }
  if (v == "accel") {
    if (!actions_.accelerometer) return fail(c, "this run has no accelerometer");
    // badArguments() has tested the words, so number() has a value here. Z is -1 when left out.
    actions_.accelerometer(float(*number(c.args[0])), float(*number(c.args[1])),
                           c.args.size() > 2 ? float(number(c.args[2]).value_or(-1)) : -1.0f);
    return true;
  }
  if (v == "key") {
    if (c.args.empty() || !actions_.key) return fail(c, "key takes a name");
    // down leaves the key held until a later up. With the name alone both events are sent at once,
    // in the same command.
    bool down = c.args.size() < 2 || c.args[1] != "up";
    // A name with a space in double quotes: "AC Back".
    const std::string name = unquote(c.args[0]);
    actions_.key(name, down);
    if (c.args.size() < 2) actions_.key(name, false);
    return true;
  }
  if (v == "wheel") {
    if (!actions_.wheel) return fail(c, "this run has no mouse wheel");
    actions_.wheel(float(*number(c.args[0])), float(*number(c.args[1])));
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
  if (v == "where") {
    // Where a finger would press the node: for runs driven from outside the application (the browser's).
    size_t used = 0;
    std::string why;
    bool nameError = false;
    auto p = point(c, 0, used, why, nameError);
    if (!p) return nameError ? error(c, why) : fail(c, why);
    log::info("where ", c.args[0].substr(1), " ", p->x, " ", p->y);
    return true;
  }
  if (v == "quit") {
    // runDue() stops on this, so commands due at the same time but after quit are not run.
    quit_ = true;
    return true;
  }
  if (v == "expect") return expect(c);
  return fail(c, "cannot run " + v);
}

bool ScriptRunner::expect(const ScriptCommand& c) {
  // Taken anew for each expect, so it shows the state at that moment. actual points into it, so it
  // must stay alive to the end.
  Json snap = takeSnapshot(engine_);
  std::string why;
  bool nameError = false, missing = false;
  const Json* actual = lookup(snap, engine_.activeScene(), unquote(c.args[0]), why, nameError, missing);
  const std::string& op = c.args[1];
  bool presence = op == "exists" || op == "missing";
  // An absent node gets past this for exists and missing, whose question it answers; an ambiguous
  // name leaves missing unset and is an error even for them.
  if (nameError && !(presence && missing)) return error(c, why);
  if (op == "exists") return actual ? true : fail(c, why);
  if (op == "missing") return actual ? fail(c, "it exists") : true;
  if (!actual) return fail(c, why);
  if (c.args.size() < 3) return fail(c, "expect needs a value after " + op);
  // 3 and true are read as JSON values and "3" in quotes as text; a bare word such as Ready is not
  // JSON and is taken as text.
  auto expected = parseJson(c.args[2]);
  if (!expected) expected = Json(unquote(c.args[2]));
  bool ok = false;
  if (op == "==" || op == "!=") {
    bool same = *actual == *expected;
    // Numbers get a margin of 1e-9, so that small rounding does not make them differ; other values
    // must match exactly.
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
  } else if (op == "contains" || op == "lacks") {
    // A list holds an element equal to the value (for objects: one having all of the value's members), or
    // a text holds the value's text.
    auto matches = [&](const Json& element) {
      // {"index":1} matches an element {"index":1,"time":2.5}, since members the script does not
      // name are ignored. Each named member must be equal, without a margin.
      if (!expected->is_object() || !element.is_object()) return element == *expected;
      for (auto& [key, value] : expected->items())
        if (!element.contains(key) || element[key] != value) return false;
      return true;
    };
    bool found = false;
    if (actual->is_array()) {
      for (const Json& element : *actual) found = found || matches(element);
    } else if (actual->is_string() && expected->is_string()) {
      found = actual->get<std::string>().find(expected->get<std::string>()) != std::string::npos;
    } else {
      return fail(c, "not a list or a text: " + actual->dump());
    }
    ok = op == "contains" ? found : !found;
  } else {
    return error(c, "unknown operator " + op);
  }
  return ok ? true : fail(c, "actual value " + actual->dump());
}

bool ScriptRunner::dueBy(double time, std::string_view verb) const {
  // Looks ahead without running anything, and can stop at the first later command because the list
  // is sorted. "click" and "drag" are never found, having become pointer steps.
  for (size_t i = next_; i < commands_.size() && commands_[i].at <= time + 1e-9; ++i)
    if (commands_[i].verb == verb) return true;
  return false;
}

bool ScriptRunner::runDue() {
  // The 1e-9 makes up for rounding: ten steps of 0.1 add up to 0.9999999999999999, which must
  // still reach "at 1".
  while (!failed_ && !quit_ && next_ < commands_.size() && commands_[next_].at <= engine_.time() + 1e-9) {
    run(commands_[next_]);
    ++next_;
  }
  // A quit is not a failure: it gives true here and shows in quit_.
  return !failed_;
}

}  // namespace sw::app
