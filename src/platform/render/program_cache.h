// Shader programs kept between runs: each program's driver binary in a folder (the data folder's cache), tied
// to the driver and to the shader sources it was made from, so that a start links nothing it linked before.
#pragma once
#include <string>

namespace sw::render {

class ProgramCache {
 public:
  // Where the binaries are kept; none (the default): every program is compiled and nothing is kept.
  static void setFolder(std::string folder);
  static const std::string& folder();

  // The program of these two shaders: the kept binary when this driver made it from these very sources,
  // else compiled and linked (then kept). A kept file that is damaged, or that the driver refuses, is
  // passed over with a log line. 0 when the shaders do not compile or link. The context must be current.
  // A GLuint, named plainly so that this header (which the host includes) brings no GL with it.
  static unsigned int link(const char* vert, const char* frag, const char* name, bool* fromCache = nullptr);

  // The file that keeps the program called name.
  static std::string fileOf(const char* name);

  // A kept binary reaches the driver only between a start's mark ("in use" in the folder, written before the
  // first one is handed over) and startCompleted(), which clears it after the first frame. A start that
  // finds the mark left by one that died in between (a binary that crashes the driver) takes nothing from
  // the cache and deletes its files: a bad cache costs one start at most.
  static void startCompleted();
  // The mark's file.
  static std::string inUseFile();
};

}  // namespace sw::render
