// Checks of the art every page shares: the transition's blob and circle, the white layer, the blob layers'
// soft shapes, the wave line's point, and the frame sequence of the home screen's character.
#pragma once
#include <string>
#include <vector>

#include "content/content_pack.h"

namespace sw::content {

// The frame sequence played on the home screen: "textures/10/10_<n>.png" for n from 1.
inline constexpr int kSequenceId = 10;
inline constexpr int kSequenceFrames = 60;

// Paths of the shared pictures (not the sequence).
std::vector<std::string> sharedArtPaths();

// Each shared picture is a PNG that decodes, square: the tinted ones (blob, circle, point) white inside
// and transparent in the corners, the white layer opaque white, the soft shapes white with an alpha that is
// full in the middle and falls to nothing at the edges. The sequence has its pictures 1..60, all of one
// size, each transparent in its corners (a character cut out, not a rectangle).
void checkSharedArt(const Pack& pack, Report& report);

}  // namespace sw::content
