// `--set NAME=VALUE`: sets a class-level shared value before the first scene starts, checked against the
// value's type.
#pragma once
#include <string>

namespace sw::app {

// Sets one value from "NAME=VALUE"; false with a message naming the problem (unknown name, wrong type).
bool setSharedValue(const std::string& assignment, std::string& error);

}  // namespace sw::app
