// storywall-tool media: looks into the sound and video files of the content.
#pragma once

namespace sw::tool {
// media probe FILE. Exit status 0 when the file decodes, 1 when it does not, 2 on wrong usage.
int mediaToolMain(int argc, char** argv);
}  // namespace sw::tool
