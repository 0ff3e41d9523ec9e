// How a script reaches the running application: its pointer, accelerometer and key lines through the
// input system, its camera lines to the virtual camera, its screenshots. The host and the journey tests
// wire their runs with the same function.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "app/script.h"

namespace sw::input {
class InputSystem;
}
namespace sw::ar {
class ImageTrackerSystem;
class VirtualCamera;
}  // namespace sw::ar

namespace sw::app {

// The actions of a run. Without a tracker the camera lines fail and the camera keys do nothing; without a
// screenshot function a screenshot line fails.
ScriptActions scriptActions(input::InputSystem& input, ar::ImageTrackerSystem* tracker,
                            std::function<bool(const std::string&)> screenshot = {});

// The virtual camera's keys (digits hold a character in the frame; I K J L U O = - H move the camera).
bool isVirtualCameraKey(std::string_view name);
// Moves the virtual camera for one of its keys; false for other keys or without the camera.
bool virtualCameraKey(ar::VirtualCamera* camera, std::string_view name);

}  // namespace sw::app
