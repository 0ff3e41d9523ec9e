// French typography of the texts a page shows, as the stories write it: a no-break space (never a plain one,
// which may break the line there) before ? ! : ; and », and "…" rather than three full stops.
#pragma once
#include <string>
#include <string_view>

namespace sw::core {

// What is wrong with the text's typography (rich-text tags aside), or empty. A colon between two digits
// (a time, "1:05") is no punctuation.
std::string typographyFault(std::string_view text);

}  // namespace sw::core
