// The scan scene (scene 1), and the target copier that the home scene carries too.
#pragma once
#include "platform/engine/scene.h"

namespace sw::scenes {

void buildScan(Scene& scene);
// The copier of the ten target pictures into the data folder (names 0 to 9, run once, to the data folder).
void addTargetCopier(Scene& scene);

}  // namespace sw::scenes
