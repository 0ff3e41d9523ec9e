#include "core/read_along_colors.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/shared_object.h"

namespace sw::core {

namespace {
float linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// The luminance that stands `ratio` lighter (up) or darker than luminance l.
float luminanceAt(float l, float ratio, bool lighter) {
  return lighter ? ratio * (l + 0.05f) - 0.05f : (l + 0.05f) / ratio - 0.05f;
}
}  // namespace

float relativeLuminance(Color c) {
  return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b);
}

float contrastRatio(Color a, Color b) {
  const float la = relativeLuminance(a), lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

Color shadeToLuminance(Color hue, float luminance) {
  luminance = std::clamp(luminance, 0.0f, 1.0f);
  hue.a = 1;
  // Luminance grows with t along either mix, so halving the interval finds it.
  const bool darken = relativeLuminance(hue) > luminance;
  const Color toward = darken ? Color{0, 0, 0, 1} : Color::white();
  float lo = 0, hi = 1;
  for (int i = 0; i < 30; ++i) {
    const float t = (lo + hi) / 2;
    const float l = relativeLuminance(lerp(hue, toward, t));
    if ((l > luminance) == darken)
      lo = t;
    else
      hi = t;
  }
  return lerp(hue, toward, hi);
}

Color themeColorOrDefault() {
  if (auto* shared = SharedObject::Instance()) {
    try {
      return shared->themeColor();
    } catch (const std::out_of_range&) {
    }
  }
  return SharedObject::hexToRgb("6fb7e8ff");
}

ReadAlongColors readAlongColors(Color theme, Color sheet, Color ink, float bandContrast, float markContrast,
                                float inkContrast) {
  const float ls = relativeLuminance(sheet), li = relativeLuminance(ink);
  // A dark sheet (night) takes lighter shades; a light one darker shades.
  const bool lighter = ls < li;
  float band = luminanceAt(ls, bandContrast, lighter);
  const float inkLimit = luminanceAt(li, inkContrast, !lighter);
  band = lighter ? std::min(band, inkLimit) : std::max(band, inkLimit);
  return {shadeToLuminance(theme, band), shadeToLuminance(theme, luminanceAt(ls, markContrast, lighter))};
}

}  // namespace sw::core
