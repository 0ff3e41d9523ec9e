// The build indices of the five scenes, for every folder that loads or registers one.
#pragma once

namespace sw::core::scene {

inline constexpr int kHome = 0;
inline constexpr int kScan = 1;
inline constexpr int kChoice = 2;
inline constexpr int kReading = 3;
inline constexpr int kListening = 4;
inline constexpr int kCount = 5;

}  // namespace sw::core::scene
