// storywall-tool records: prints a persisted record as JSON, or writes one.
#pragma once

namespace sw::tool {

// argv[0] is "records". Exit status 0 on success, 1 when the file cannot be read or written, 2 on bad usage.
int recordsTool(int argc, char** argv);

}  // namespace sw::tool
