// The listening scene (build index 4): the story told aloud, its controls, and the night light.
#pragma once
#include "platform/engine/scene.h"

namespace sw::scenes {

void buildListening(Scene& scene);

}  // namespace sw::scenes
