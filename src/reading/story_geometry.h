// The scroll geometry of a story on the reading page, in world units: where the wave line is brought in,
// where a blob bursts, where the end rule holds. Shared by the page and the content check, so that every
// blob of a story can be reached before its end.
#pragma once

namespace sw::reading::story {

// The content's world y at which the line is brought into place, and the scroll reference of the follow rule.
inline constexpr float kLineTrigger = 1130;
inline constexpr float kScrollReference = 520;
// A blob presses the line above this world y and bursts below this pressing ratio.
inline constexpr float kLinePos = 384;
inline constexpr float kBurstRatio = 0.85f;
// The content is the text's height plus this margin (room for the end button below the end marker).
inline constexpr float kContentMargin = 500;
// The end rule: the end marker (the text's last line, kContentMargin above the content's bottom) comes into
// view at the bottom of the screen.
// Half the canvas height of the tallest screen a page serves (9:21).
inline constexpr float kTallestHalfHeight = 768.0f * 21 / 9;

inline float contentHeight(float textHeight) { return textHeight + kContentMargin; }
// The world y of the content (its top: the content is pivoted there) at which the end rule holds on a screen
// of that half height.
inline float endRuleTop(float contentH, float halfHeight) { return contentH - kContentMargin - halfHeight; }
// The world y above which a blob bursts.
inline float burstHeight() { return kLinePos / kBurstRatio; }
// The content's top at which a blob of the record (y0, y1) is drawn to the burst height; the blob rises with
// the scroll only when y0 / y1 > 0.
inline float burstTop(float y0, float y1) {
  float coef = y0 / y1;
  return kScrollReference + (burstHeight() - y0 + kScrollReference) / coef;
}

}  // namespace sw::reading::story
