// The printed wallpaper's ground between the characters (a repeating soft motif), as the virtual camera and
// the synthetic set show it around the target pictures.
#pragma once
#include "platform/ar/image.h"

namespace sw::ar {

Image makeWallPattern(int width, int height);

// A Gaussian blur of the picture in place, the same to the bit as OpenCV's over the whole picture, made band
// by band (bandRows at a time) so that no second picture of the whole size is needed.
void blurInBands(Image& image, double sigma, int bandRows = 128);

}  // namespace sw::ar
