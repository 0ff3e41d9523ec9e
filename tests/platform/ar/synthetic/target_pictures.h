// Generated pictures: ten distinct, textured target pictures and the scenery around them (plain rooms,
// pictures that are not targets), for tests, benchmarks and the tool.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/ar/image.h"

namespace sw::ar {

// Target picture number index (RGB); the same index and seed always give the same picture.
Image makeTargetPicture(int index, int width = 400, int height = 500, uint64_t seed = 1);
// Pictures 0..count-1.
std::vector<Image> makeTargetPictures(int count = 10, int width = 400, int height = 500, uint64_t seed = 1);
// A picture drawn like a target but never one of them.
Image makeDistractorPicture(int index, int width, int height);
// A plain room: smooth wall and floor, a few soft furniture shapes, little texture.
Image makeRoomPicture(int index, int width, int height);

}  // namespace sw::ar
