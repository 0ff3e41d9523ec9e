// Checks of the application's icon (the desktop entry's and the window's), made by the pipeline into icons/.
#pragma once
#include <string>
#include <vector>

#include "content/content_pack.h"

namespace sw::content {

// "icons/storywall-256.png" and "icons/storywall-64.png".
std::vector<std::string> appIconPaths();

// Each icon is a PNG that decodes, square and of the size in its name, transparent in its corners (a round
// shape, not a tile) and opaque in its middle.
void checkAppIcons(const Pack& pack, Report& report);

}  // namespace sw::content
