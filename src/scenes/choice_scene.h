// The character choice scene (build index 2) as its scene editor would save it.
#pragma once
#include <vector>

#include "core/content_records.h"
#include "platform/engine/scene.h"

namespace sw::scenes {

void buildChoice(Scene& scene);
// The character animation table of the content pack (frame count and atlas count per target id); empty, with
// one log line, when the file is missing or broken.
std::vector<core::TexturePackerData> readTexturePackerData(Scene& scene);

}  // namespace sw::scenes
