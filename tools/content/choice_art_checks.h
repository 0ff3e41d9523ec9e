// Checks of the character choice page's pictures: its background, the podium, the buttons' shapes and
// their icons.
#pragma once
#include <string>
#include <vector>

#include "content/content_pack.h"

namespace sw::content {

std::vector<std::string> choiceArtPaths();

// Each picture is a PNG that decodes: the background opaque and at least 21/9 as tall as it is wide (it
// covers every portrait screen), the tinted shapes (buttons, back arrow) white in the middle, and every
// other picture transparent in its corners.
void checkChoiceArt(const Pack& pack, Report& report);

}  // namespace sw::content
