// The read-along's colours on the story's sheet: the band under the sentence being read, in the theme's hue,
// that stands out from the sheet while the ink on it stays easy to read, and the mark under the word spoken.
#pragma once
#include "platform/engine/math.h"

namespace sw::core {

// WCAG relative luminance of an sRGB colour (alpha ignored), 0..1.
float relativeLuminance(Color c);
// WCAG contrast ratio of two colours, 1..21.
float contrastRatio(Color a, Color b);
// `hue` mixed toward black or white until its relative luminance is `luminance` (clamped to 0..1); alpha 1.
Color shadeToLuminance(Color hue, float luminance);

struct ReadAlongColors {
  Color band;
  Color mark;
};

// Opaque colours in the theme's hue for a sheet and the ink written on it (day or night alike): the band
// reaches `bandContrast` against the sheet unless that would bring the ink on it under `inkContrast`; the
// mark reaches `markContrast` against the sheet.
// The theme colour of the shared state, or the default blue without one (no shared object, an id outside the
// colour table).
Color themeColorOrDefault();

ReadAlongColors readAlongColors(Color theme, Color sheet, Color ink, float bandContrast = 1.6f,
                                float markContrast = 5.5f, float inkContrast = 7.5f);

}  // namespace sw::core
