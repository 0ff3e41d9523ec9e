// The printed wallpaper's ground between the characters (a repeating soft motif), as the virtual camera and
// the synthetic set show it around the target pictures.
#pragma once
#include "platform/ar/image.h"

namespace sw::ar {

Image makeWallPattern(int width, int height);

}  // namespace sw::ar
