// The fixed colours the pages share, as the hex text that SharedObject::hexToRgb and the builders read (only
// the first six characters count). The theme colours come from the colour table in SharedObject instead.
#pragma once

namespace sw::core::palette {

// The dark grey of every text and icon.
inline constexpr const char* kInk = "333333ff";
// The ink at 60 %: the veil behind a confirmation card.
inline constexpr const char* kInkVeil = "33333399";
// The cream behind the home panels and the parents' corner.
inline constexpr const char* kCream = "fbe6cdff";
// The sage of the settings button and the calm choices, the coral of the close buttons.
inline constexpr const char* kSage = "c4deb0ff";
inline constexpr const char* kCoral = "ea5348ff";
// The sun yellow of the gate's number badges and the icon dots of the rows.
inline constexpr const char* kSun = "fecd34ff";
// The soft red of the button that forgets.
inline constexpr const char* kRose = "f0948fff";

}  // namespace sw::core::palette
