// The lengths the pipeline made the narrations with (sounds/histoires/lengths.json), so that a narration cut
// short (a download broken off, a damaged copy) is told from a whole one and is not played as the story.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/audio/audio_clip.h"

namespace sw {
class Scene;
}

namespace sw::core {

namespace paths {
inline constexpr const char* kNarrationLengths = "sounds/histoires/lengths.json";
// The CRC-32 of each made narration's bytes, as eight hex digits: {"7": "1c291ca3", ...}.
inline constexpr const char* kNarrationChecksums = "sounds/histoires/checksums.json";
}  // namespace paths

// A narration shorter than its recorded length by more than this many seconds is cut short: an MP3 frame is
// at most 52 ms, so a whole file never falls that far below the length it was made with.
inline constexpr double kNarrationShortfall = 0.5;

// The recorded length in seconds of a story's narration, read from the text of the lengths file; none when
// the file does not list the story (a narration recorded by a reader has no recorded length).
std::optional<double> recordedNarrationLength(std::string_view lengthsJson, int assetId);

// The CRC-32 (the one of zlib and PNG) of bytes, as eight lower-case hex digits.
std::string crc32Text(std::string_view bytes);
// The checksum recorded for a story's narration in the text of the checksums file, or empty.
std::string recordedNarrationChecksum(std::string_view checksumsJson, int assetId);

// The narration as the pages play it: the clip itself, or an empty clip (as for a missing file) when it lasts
// far less than the length the scene's pack records for it, with one log line naming the file. A narration
// whose bytes differ from the ones it was made with (a flipped bit the decoder plays through as noise) is
// said in one line and played.
audio::AudioClipPtr wholeNarration(Scene& scene, int assetId, audio::AudioClipPtr clip);

}  // namespace sw::core
