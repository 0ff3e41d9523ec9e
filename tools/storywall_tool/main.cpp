// storywall-tool: maintainer commands (asset paths, records, text layout, media, targets, content).
#include <cstdio>
#include <cstring>

#include "tool_commands.h"

// Looks the command up by name and runs it with argv moved on by one, so it sees its own name as
// argv[0]. Without a match the command list is printed.
int main(int argc, char** argv) {
  const auto& table = sw::tool::commands();
  if (argc >= 2) {
    for (const auto& cmd : table) {
      if (std::strcmp(argv[1], cmd.name) == 0) return cmd.run(argc - 1, argv + 1);
    }
  }
  bool asked = argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0);
  // Requested help is a result; otherwise the list accompanies a usage error, with status 2.
  std::FILE* out = asked ? stdout : stderr;
  if (argc >= 2 && !asked) std::fprintf(stderr, "storywall-tool: unknown command '%s'\n", argv[1]);
  std::fprintf(out, "usage: storywall-tool COMMAND [ARGS]\ncommands:\n");
  for (const auto& cmd : table) std::fprintf(out, "  %-10s %s\n", cmd.name, cmd.help);
  return asked ? 0 : 2;
}
