// The checks of the narrations' read-along timing files, and the voice the pack's narrations were made with.
#pragma once
#include <string>

#include "content/content_pack.h"
#include "core/content_records.h"

namespace sw::content {

// "sounds/histoires/A.timing.json" of every title: an array of spans {"start", "end", "from", "to"} in
// order (neither times nor characters overlap), every span inside the narration's length and the story
// text's characters, and every letter of the story text inside a span. A narration the pipeline made (listed
// in lengths.json) must have its timing file; a recorded one may go without.
void checkTimings(const Pack& pack, const core::Titles& titles, Report& report);

// The voice named by "sounds/histoires/voice.json", or "" when the pack does not say.
std::string narrationVoice(const Pack& pack);

}  // namespace sw::content
