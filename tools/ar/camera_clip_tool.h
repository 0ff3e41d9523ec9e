// `storywall-tool camera-clip`: the virtual camera looking at one character of the wallpaper, written as a
// Y4M clip (the fake camera of the web build's browser journey).
#pragma once

namespace sw::tool {

int cameraClipToolMain(int argc, char** argv);

}  // namespace sw::tool
