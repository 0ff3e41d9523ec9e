// A font file's own integrity: an OpenType / TrueType file lists its tables with their places and checksums,
// so a file cut short or with a flipped bit is told from a sound one before FreeType and HarfBuzz read it.
#pragma once
#include <string>
#include <string_view>

namespace sw::text {

// What is wrong with the bytes of a font file ("cut short: table glyf ends at byte 90112 of 40960",
// "table glyf is damaged: its checksum ..."), or empty when its tables are whole. Bytes of any other
// format (collections, web fonts, no font at all) are left to FreeType and give empty.
std::string fontFileProblem(std::string_view bytes);

}  // namespace sw::text
