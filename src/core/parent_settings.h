// The choices a parent makes in the parents' corner (sleep timer, text size, reading font), kept in
// "parentSettings.json" in the data folder; music and effects stay in the stored preferences.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace sw::core {

// Far above the few dozen bytes the record takes: a larger file is damaged and is not read.
inline constexpr uint64_t kMaxParentSettingsBytes = 64 << 10;
inline constexpr const char* kParentSettingsFile = "parentSettings.json";

inline constexpr int kSleepTimerOff = -1;

enum class TextSize { Normal, Large };
enum class ReadingFont { Default, Dyslexic };

struct ParentSettings {
  // Minutes of night light after the story before the screen goes to black: kSleepTimerOff (the page stays as
  // it is), 0 (right after the story), 5, 10 or 20.
  int sleepTimerMinutes = kSleepTimerOff;
  TextSize textSize = TextSize::Normal;
  ReadingFont font = ReadingFont::Default;

  bool operator==(const ParentSettings&) const = default;

  // The settings in the data folder; a missing file gives the defaults, a damaged one the defaults and one
  // warning.
  static ParentSettings load();
  // Replaces the file atomically; false (logged) when it could not be written.
  bool save() const;

  // The file's text and its reading (none for a text that is not a whole, valid record).
  std::string toJson() const;
  static bool fromJson(const std::string& text, ParentSettings& out, std::string& problem);
};

std::string parentSettingsPath();

// The sleep timer's choices, in the corner's order.
inline constexpr std::array<int, 5> kSleepTimerChoices = {kSleepTimerOff, 0, 5, 10, 20};
// How much larger the reading page's text is in large text.
inline constexpr float kLargeTextScale = 1.25f;
// The font of the reading page's dyslexia-friendly choice, by its name in the pack's font table.
inline constexpr const char* kDyslexicFontName = "OpenDyslexic";

}  // namespace sw::core
