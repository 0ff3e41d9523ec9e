// storywall-tool paths: every asset path of the content layout, composed for given ids.
#pragma once

namespace sw::tool {
int pathsToolMain(int argc, char** argv);
}
