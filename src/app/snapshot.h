// Snapshots of a running application as JSON: the scene index, the shared state, and every node with its
// path, active flags, transforms and the public fields of its components.
#pragma once
#include <string>

#include "platform/engine/engine.h"
#include "platform/json/json.h"

namespace sw::app {

Json takeSnapshot(const Engine& engine);
bool writeSnapshot(const Engine& engine, const std::string& path);

}  // namespace sw::app
