// The builder of scene 0: the home screen with its tutorial, parental gate, settings, help and already-read
// panels.
#pragma once
#include "platform/engine/scene.h"

namespace sw::scenes {

void buildHome(Scene& scene);

}  // namespace sw::scenes
