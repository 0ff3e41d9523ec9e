// The `text` subcommand of storywall-tool: prints the layout information of a text as JSON.
#pragma once
#include <string>

#include "platform/text/text_layout.h"

namespace sw::tool {

// storywall-tool text layout --font NAME --size N --width W [--height H] [--align left|center|right]
//   [--font-file PATH | --assets DIR] (TEXT | --story FILE.json | -)
int textToolMain(int argc, char** argv);

// The layout information as the tool prints it (characters, words, lines, links, bounds, preferred height).
std::string layoutToJson(const text::TextLayout& layout);

}  // namespace sw::tool
