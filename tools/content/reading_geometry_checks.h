// The reading page's geometry of one story: where each word bubble and head picture lands on the laid-out
// text, against the other words' letters, the other bubbles and the sheet, on each screen size a page serves.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "content/content_pack.h"
#include "core/content_records.h"
#include "core/narration_timing.h"
#include "platform/text/text_layout.h"

namespace sw::content {

struct ScreenSize {
  int width = 0, height = 0;
};

// The screens every page must be readable on: portrait phones (9:16, 9:21), a 3:4 tablet, a large phone.
inline const std::vector<ScreenSize> kReadingScreens = {{540, 960}, {540, 1260}, {768, 1024}, {1080, 1920}};

// `laid` is the story text laid out as the reading page does, with its rectangle's left edge at x = 0 and
// `textWidth` wide (the page centres it on the canvas); `labelWidth` measures a bubble's label as the bubble
// does. Adds a problem when a bubble or head covers another word's letters, another bubble or head, or
// reaches past the sheet; when a label breaks across lines; when a line starts with ; : ! ? » or ends with «.
void checkReadingGeometry(const std::string& path, const core::Histoire& story, const text::TextLayout& laid,
                          float textWidth, float textSize,
                          const std::function<float(const std::string&)>& labelWidth,
                          const std::vector<ScreenSize>& screens, Report& report);

// Each sentence the read-along reads, as its bands cover `laid`, fits in the part of the text's window below
// the line the read-along brings a sentence to, on each of `screens`: on a shorter screen a taller sentence
// would be read on below the screen's bottom. `scale` is the text's size over the reference size (the
// sentence rises with the text).
void checkReadAlongWindow(const std::string& path, const core::NarrationTiming& timing,
                          const text::TextLayout& laid, const std::vector<ScreenSize>& screens,
                          Report& report);

}  // namespace sw::content
