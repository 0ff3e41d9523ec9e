// The builder of scene 3, reading.
#pragma once
#include "platform/engine/scene.h"

namespace sw::scenes {

void buildReading(Scene& scene);

}  // namespace sw::scenes
