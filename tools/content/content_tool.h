// The "content" subcommand of storywall-tool: content validate [DIR].
#pragma once

namespace sw::content {
// Prints one line per problem of the content folder DIR (default: the build's streaming assets) and returns 1
// when there is any, 0 when it is sound, 2 on a usage error.
int contentToolMain(int argc, char** argv);
}  // namespace sw::content
