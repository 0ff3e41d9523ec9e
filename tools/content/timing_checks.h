// The checks of the narrations' read-along timing files, and the voice the pack's narrations were made with.
#pragma once
#include <string>

#include "content/content_pack.h"
#include "core/content_records.h"

namespace sw::content {

// "sounds/histoires/A.timing.json" of every title: an array of spans {"start", "end", "from", "to"} in
// order (neither times nor characters overlap), every span inside the narration's length and the story
// text's characters, and every letter of the story text inside a span. A narration the pipeline made (listed
// in lengths.json) must have its timing file; a recorded one may go without. A span's "words", when there,
// time every word of its sentence (runs between spaces holding a letter or a digit) once, in order, inside
// the sentence, none starting or ending inside a word. And every made narration places as many sound words
// as sounds (voice.json's "soundWords") as its story text has.
void checkTimings(const Pack& pack, const core::Titles& titles, Report& report);

// A story's words with their times (each sentence, then each of its words: start, end, the characters), for
// a person to check against the narration by ear; "" and `error` set when the story or its timings are
// missing or unreadable.
std::string storyWords(const Pack& pack, int assetId, std::string& error);

// The voice named by "sounds/histoires/voice.json", or "" when the pack does not say.
std::string narrationVoice(const Pack& pack);

}  // namespace sw::content
