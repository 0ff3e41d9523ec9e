/*
 * Turns the parents' settings into a scale and a font name, and puts these on a label.
 */
#include "reading/reading_comfort.h"

namespace sw::reading {

ReadingComfort readingComfort(const core::ParentSettings& settings) {
  ReadingComfort c;
  // Settings matching neither test leave scale 1 and an empty font.
  if (settings.textSize == core::TextSize::Large) c.scale = core::kLargeTextScale;
  if (settings.font == core::ReadingFont::Dyslexic) c.font = core::kDyslexicFontName;
  return c;
}

void applyReadingComfort(const ReadingComfort& comfort, ui::Text& label) {
  label.fontSize *= comfort.scale;
  if (!comfort.font.empty()) label.font = comfort.font;
}

}  // namespace sw::reading
