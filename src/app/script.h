// Scripts that drive a run on the deterministic clock: waits, pointer and accelerometer input, camera moves,
// snapshots, screenshots and expectations that end the run with a failure (format in docs/headless.md).
// Nodes are pressed where the UI says they are shown (ui::pressablePositionOf), by address, path suffix or
// `Type.field`; a name that is unknown or ambiguous is a script error rather than a failed expectation.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/math.h"
#include "platform/input/input_system.h"

namespace sw::app {

// Pointer input of scripts: the input system's own actions (down is a script's press, up its release).
using PointerAction = input::PointerAction;

// What a script can do to the running application; the host fills in what its platform offers.
struct ScriptActions {
  // Pointer input in screen pixels (origin top-left, y down).
  std::function<void(PointerAction, float x, float y)> pointer;
  std::function<void(float x, float y, float z)> accelerometer;
  std::function<void(const std::string& name, bool down)> key;
  // A turn of the mouse wheel.
  std::function<void(float dx, float dy)> wheel;
  std::function<bool(const std::string& file)> screenshot;
  // The virtual camera: "camera look T DISTANCE [TILT [ROLL]]", "camera pan DX DY", "camera away".
  std::function<bool(const std::vector<std::string>& args, std::string& error)> camera;
};

struct ScriptCommand {
  int line = 0;
  double at = 0;
  std::string verb;
  // The command a press, move or release was expanded from (click, drag), or empty.
  std::string origin;
  std::vector<std::string> args;
  std::string text;
};

// A whole text read as a finite number, or none.
std::optional<double> parseNumber(const std::string& text);
// Bounds of scripts and runs: times and durations past them are errors, not runs that never end.
inline constexpr double kMaxScriptSeconds = 86400;
inline constexpr double kMaxDragSeconds = 60;

// Parses a script; on an error returns none and sets error to "line N: ...".
std::optional<std::vector<ScriptCommand>> parseScript(const std::string& text, std::string& error);

class ScriptRunner {
 public:
  ScriptRunner(std::vector<ScriptCommand> commands, Engine& engine, ScriptActions actions, double frameStep);
  // Runs every command due at or before the engine's current time; false once an expectation failed.
  bool runDue();
  bool failed() const { return failed_; }
  // The failure is a script error (an unknown or ambiguous name): the run ends with status 2.
  bool scriptError() const { return scriptError_; }
  bool quitRequested() const { return quit_; }
  const std::string& failure() const { return failure_; }
  bool done() const { return next_ >= commands_.size(); }
  // Whether a command of this verb ("screenshot") is among those runDue will run once game time reaches
  // `time`.
  bool dueBy(double time, std::string_view verb) const;
  double lastCommandTime() const { return commands_.empty() ? 0 : commands_.back().at; }

 private:
  bool run(const ScriptCommand& c);
  bool fail(const ScriptCommand& c, const std::string& why);
  bool error(const ScriptCommand& c, const std::string& why);
  // A point of a pointer command: "X Y" or "@NAME"; on none, why is set (and nameError for a bad name).
  std::optional<Vec2> point(const ScriptCommand& c, size_t argIndex, size_t& used, std::string& why,
                            bool& nameError);
  bool expect(const ScriptCommand& c);
  void expand();

  std::vector<ScriptCommand> commands_;
  Engine& engine_;
  ScriptActions actions_;
  double frameStep_;
  size_t next_ = 0;
  bool failed_ = false;
  bool scriptError_ = false;
  bool quit_ = false;
  std::string failure_;
};

}  // namespace sw::app
