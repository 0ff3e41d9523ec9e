// The scroll geometry of a story on the reading page, in world units: where the wave line is brought in,
// where a blob bursts, where the end rule holds. Shared by the page and the content check, so that every
// blob of a story can be reached before its end.
#pragma once
#include <algorithm>
#include <cmath>

namespace sw::core::story {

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

// A word bubble on the story text, in the text's units at the reference size of the reading text (the
// bubble follows the size of its label's font): a shape of the label's width + kBubblePadding by
// kBubbleHeight that breathes up to kBreathMax times its size, shifted by up to kBubbleOffset and tilted by
// up to kBubbleTilt degrees, with a head picture of kHeadSize on its left. The content pipeline keeps that
// room free around each bubbled word (fitBubbleRooms, which storywall-tool content stories runs for it).
inline constexpr float kReferenceTextSize = 64;
inline constexpr float kBubblePadding = 100;
inline constexpr float kBubbleHeight = 104;
inline constexpr float kHeadSize = 110;
inline constexpr float kHeadGap = 38;
inline constexpr float kBreathMax = 0.98f + 0.15f;
inline constexpr float kBubbleOffset = 5;
inline constexpr float kBubbleTilt = 5;
// The share of the bubble's rectangle its picture fills across (textures/ui/reading/bubble.png is opaque
// from 18 to 238 of its 256 columns): the room kept is the room the drawn bubble takes.
inline constexpr float kBubbleFill = 220.0f / 256;
// Clear space kept between a bubble (or head) and the nearest other letter.
inline constexpr float kBubbleClearance = 8;
// The sheet under the text: the canvas (kCanvasWidth wide whatever the screen) less this much on each side.
inline constexpr float kCanvasWidth = 1536;
inline constexpr float kSheetInset = 48;
// Half the canvas height of a screen of `width` x `height` pixels: the canvas is kCanvasWidth units wide on
// every screen, so its height, and with it where the end of a story comes into view, follows the screen's
// shape.
inline float canvasHalfHeight(int width, int height) {
  return width > 0 ? 0.5f * kCanvasWidth * float(height) / float(width) : kTallestHalfHeight;
}

struct Box {
  float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool empty() const { return !(xMin < xMax && yMin < yMax); }
  // Overlap deeper than `tolerance` on both axes.
  bool overlaps(const Box& o, float tolerance = 0) const {
    return std::min(xMax, o.xMax) - std::max(xMin, o.xMin) > tolerance &&
           std::min(yMax, o.yMax) - std::max(yMin, o.yMin) > tolerance;
  }
};

// The box a bubble can reach around its centre, for a label of `labelWidth`; `scale` is the label's font
// size over the reference size.
inline Box bubbleBox(float cx, float cy, float labelWidth, float scale = 1) {
  const float w = (labelWidth + kBubblePadding * scale) * kBubbleFill * kBreathMax;
  const float h = kBubbleHeight * scale * kBreathMax;
  const float t = kBubbleTilt * 3.14159265f / 180;
  const float halfW = 0.5f * (w * std::cos(t) + h * std::sin(t)) + kBubbleOffset * scale;
  const float halfH = 0.5f * (h * std::cos(t) + w * std::sin(t)) + kBubbleOffset * scale;
  return {cx - halfW, cy - halfH, cx + halfW, cy + halfH};
}

// Where the bubble puts its head picture: left of the bubble's centre by half the label, the gap and a
// quarter of the head's width.
inline float headCentreOffset(float labelWidth, float headWidth, float scale = 1) {
  return 0.5f * labelWidth + kHeadGap * scale + 0.25f * headWidth;
}
inline Box headBox(float cx, float cy, float labelWidth, float scale = 1) {
  const float size = kHeadSize * scale;
  const float x = cx - headCentreOffset(labelWidth, size, scale);
  return {x - 0.5f * size, cy - 0.5f * size, x + 0.5f * size, cy + 0.5f * size};
}

// The room to keep around a bubbled word, in em of the text: above, after, below and before the word, so
// that neither its bubble (centred on the word, halfway between the line's ascender and descender lines) nor
// its head reaches another letter. `labelWidth` is the label as its bubble measures it, in units at the
// reference size; `ascender` and `descender` are the line's, in em (the descender negative).
struct Room {
  float above = 0, after = 0, below = 0, before = 0;
};
inline Room bubbleRoom(float labelWidth, bool hasHead, float ascender, float descender) {
  const Box box = bubbleBox(0, 0, labelWidth);
  const float halfW = box.xMax, halfH = box.yMax;
  const float headLeft = headCentreOffset(labelWidth, kHeadSize) + 0.5f * kHeadSize;
  const float left = std::max(halfW, hasHead ? headLeft : 0.0f);
  const float rise = 0.5f * (ascender + descender) * kReferenceTextSize;
  auto em = [](float units) { return std::max(0.0f, units) / kReferenceTextSize; };
  return {em(rise + halfH - ascender * kReferenceTextSize + kBubbleClearance),
          em(halfW - 0.5f * labelWidth + kBubbleClearance),
          em(halfH - rise + descender * kReferenceTextSize + kBubbleClearance),
          em(left - 0.5f * labelWidth + kBubbleClearance)};
}

// The reading page on a screen of half height `halfHeight` (world units): the text shows only below
// textWindowTop (above it lies the wave line's strip, where the line rests at world y 380 and bends under
// the blobs), fading out over kTextWindowFade under it; the story's top starts at storyStartTop, under the
// head (top band, heroes, title), with its first line's bubbles (kTextWindowGap) clear of the fade.
inline constexpr float kHeadHeight = 800;
inline constexpr float kTopBandHeight = 250;
inline constexpr float kTextWindowTop = 300;
inline constexpr float kTextWindowFade = 80;
inline constexpr float kTextWindowGap = 40;
inline float textWindowTop(float halfHeight) { return std::min(kTextWindowTop, halfHeight - kTopBandHeight); }
inline float storyStartTop(float halfHeight) {
  return std::min(halfHeight - kHeadHeight, textWindowTop(halfHeight) - kTextWindowFade - kTextWindowGap);
}

// The read-along brings the sentence it reads kReadingLine of the text's window below the window's top (the
// window runs from the story's start at rest down to the screen's bottom): the room left below that line on
// a screen of that half height. A taller sentence is read on below the screen.
inline constexpr float kReadingLine = 0.22f;
inline float readAlongRoom(float halfHeight) {
  return (1 - kReadingLine) * (storyStartTop(halfHeight) + halfHeight);
}

}  // namespace sw::core::story
