// The storywall-tool subcommands of the tracking layer: `track` (frames to JSON lines) and `targets prepare`
// (pictures to target data).
#pragma once

namespace sw::tool {

int trackToolMain(int argc, char** argv);
int targetsToolMain(int argc, char** argv);

}  // namespace sw::tool
