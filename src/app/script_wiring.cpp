#include "app/script_wiring.h"

#include <cctype>
#include <utility>

#include "platform/ar/image_tracker_system.h"
#include "platform/ar/virtual_camera.h"
#include "platform/input/input_system.h"

namespace sw::app {
namespace {

// Where a digit key holds its character: inside the scan page's acceptance window (1.1 to 1.35 target
// widths), so that one key press reaches the loader.
constexpr float kHoldDistance = 1.2f;

// The virtual camera's controls, on keys the application itself does not use (letters in either case).
const std::pair<char, ar::VirtualCameraKey> kCameraKeys[] = {
    {'I', ar::VirtualCameraKey::TiltUp},   {'K', ar::VirtualCameraKey::TiltDown},
    {'J', ar::VirtualCameraKey::TurnLeft}, {'L', ar::VirtualCameraKey::TurnRight},
    {'U', ar::VirtualCameraKey::RollLeft}, {'O', ar::VirtualCameraKey::RollRight},
    {'=', ar::VirtualCameraKey::Nearer},   {'-', ar::VirtualCameraKey::Farther},
    {'H', ar::VirtualCameraKey::Home}};

}  // namespace

bool isVirtualCameraKey(std::string_view name) {
  if (name.size() != 1) return false;
  char c = char(std::toupper(static_cast<unsigned char>(name[0])));
  if (c >= '0' && c <= '9') return true;
  for (auto& key : kCameraKeys)
    if (c == key.first) return true;
  return false;
}

// Moves the virtual camera for one of its keys; false for other keys or without the camera.
bool virtualCameraKey(ar::VirtualCamera* camera, std::string_view name) {
  if (!camera || !isVirtualCameraKey(name)) return false;
  char c = char(std::toupper(static_cast<unsigned char>(name[0])));
  if (c >= '0' && c <= '9') {
    camera->lookAtTarget(c - '0', kHoldDistance);
    return true;
  }
  for (auto& [key, action] : kCameraKeys)
    if (c == key) camera->press(action);
  return true;
}

namespace {

// "camera look T DISTANCE [TILT [ROLL]]", "camera pan DX DY", "camera zoom FACTOR", "camera away".
bool moveVirtualCamera(ar::VirtualCamera* camera, const std::vector<std::string>& args, std::string& error) {
  if (!camera) {
    error = "the camera of this run is not the virtual camera";
    return false;
  }
  std::vector<double> n;
  for (size_t i = 1; i < args.size(); ++i) {
    auto v = parseNumber(args[i]);
    if (!v) {
      error = "not a number: " + args[i];
      return false;
    }
    n.push_back(*v);
  }
  std::string verb = args.empty() ? "" : args[0];
  if (verb == "look" && n.size() >= 2 && n.size() <= 4) {
    if (camera->lookAtTarget(int(n[0]), float(n[1]), n.size() > 2 ? float(n[2]) : 0,
                             n.size() > 3 ? float(n[3]) : 0))
      return true;
    error = "no target " + args[1];
    return false;
  }
  if (verb == "pan" && n.size() == 2) {
    camera->pan(float(n[0]), float(n[1]));
    return true;
  }
  if (verb == "zoom" && n.size() == 1 && n[0] > 0) {
    camera->zoom(float(n[0]));
    return true;
  }
  if (verb == "away" && n.empty()) {
    camera->lookAway();
    return true;
  }
  error = "camera takes: look T DISTANCE [TILT [ROLL]], pan DX DY, zoom FACTOR, away";
  return false;
}

}  // namespace

ScriptActions scriptActions(input::InputSystem& input, ar::ImageTrackerSystem* tracker,
                            std::function<bool(const std::string&)> screenshot) {
  ScriptActions actions;
  actions.pointer = [&input](PointerAction a, float x, float y) {
    if (a == PointerAction::Down) input.pointerDown(0, x, y);
    if (a == PointerAction::Move) input.pointerMove(0, x, y);
    if (a == PointerAction::Up) input.pointerUp(0, x, y);
  };
  actions.accelerometer = [&input](float x, float y, float z) { input.setAcceleration(x, y, z); };
  actions.key = [&input, tracker](const std::string& name, bool down) {
    // The camera keys as in the window; a script waits for the camera to open, so runs stay reproducible.
    if (isVirtualCameraKey(name)) {
      if (down && tracker) virtualCameraKey(tracker->virtualCamera(), name);
      return;
    }
    if (down)
      input.keyDown(name);
    else
      input.keyUp(name);
  };
  actions.wheel = [&input](float dx, float dy) { input.wheel(dx, dy); };
  actions.screenshot = std::move(screenshot);
  actions.camera = [tracker](const std::vector<std::string>& args, std::string& error) {
    return moveVirtualCamera(tracker ? tracker->virtualCamera() : nullptr, args, error);
  };
  return actions;
}

}  // namespace sw::app
