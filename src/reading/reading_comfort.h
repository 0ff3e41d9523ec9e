// The parents' reading comfort on the reading page: larger text and the dyslexia-friendly font. Everything
// placed on the story text (word bubbles with their heads, the blobs' rise, the end elements) follows the
// text's scale, so that a page in large text reads as the normal one, only bigger.
#pragma once
#include <string>

#include "core/parent_settings.h"
#include "platform/ui/text.h"

namespace sw::reading {

struct ReadingComfort {
  // Factor on the story text's size and on everything laid over it.
  float scale = 1;
  // The story text's font, or empty to keep the page's.
  std::string font;
};

ReadingComfort readingComfort(const core::ParentSettings& settings);

// Gives the label the comfort's size and font (once: call it on the page's own size).
void applyReadingComfort(const ReadingComfort& comfort, ui::Text& label);

// A blob's end height under the comfort: the blob bursts at the same share of the taller text.
inline float comfortEndY(float y1, const ReadingComfort& comfort) { return y1 * comfort.scale; }

}  // namespace sw::reading
