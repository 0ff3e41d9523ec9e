// Checks that every picture, the home video and every font of a content folder reads whole, as the
// application's decoders will read it: a file cut short, a header claiming a huge picture or a flipped bit
// is reported on that file.
#pragma once
#include <string>

#include "content/content_pack.h"

namespace sw::content {

// Every PNG and JPEG under textures/ and icons/, and the target pictures, decode within the decoder's size
// limits. A file some other check already reported is left to that report.
void checkPictures(const Pack& pack, Report& report);

// The video at `relative` opens and decodes from its first frame to the end its container gives.
void checkVideo(const Pack& pack, const std::string& relative, Report& report);

// The font file at `relative` has every table whole (places and checksums) and loads as a scalable font.
void checkFontFile(const Pack& pack, const std::string& relative, Report& report);

}  // namespace sw::content
