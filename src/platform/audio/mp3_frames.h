// The frame chain of an MP3 file: each MPEG audio frame's header says how long the frame is, so the next one
// must start right after it with the same version, layer and sample rate. A broken link is damage the
// decoder skips over in silence (a flipped bit in a header, bytes lost or added).
#pragma once
#include <string>
#include <string_view>

namespace sw::audio {

// Where the chain first breaks ("a broken frame header at byte 5120, 0.84 s in"), or empty when every frame
// follows the one before. A last frame cut short is not counted: a file cut short is told by its length.
std::string mp3FrameProblem(std::string_view bytes);

}  // namespace sw::audio
