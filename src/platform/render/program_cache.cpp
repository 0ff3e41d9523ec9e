#include "platform/render/program_cache.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/log.h"
#include "platform/render/gl.h"
#include "platform/render/kept_program.h"
#include "platform/storage/storage.h"

namespace sw::render {

static_assert(std::is_same_v<GLuint, unsigned int>, "ProgramCache::link hands a GLuint on as unsigned int");
namespace {

std::string gFolder;
// This process's view of the cache: not looked at yet, marked "in use" by us, or not to be trusted (a start
// before ours died while loading from it).
enum class CacheState { Unchecked, Trusted, Marked, Distrusted };
CacheState gState = CacheState::Unchecked;

#if !defined(__EMSCRIPTEN__)
// glGetString returns null on an error, and a string_view must not be built from that.
std::string_view glText(GLenum which) {
  const auto* s = reinterpret_cast<const char*>(glGetString(which));
  return s ? std::string_view(s) : std::string_view();
}

uint64_t keyOf(const char* vert, const char* frag) {
  uint64_t h = kFnvStart;
  for (std::string_view part :
       {glText(GL_VENDOR), glText(GL_RENDERER), glText(GL_VERSION), glText(GL_SHADING_LANGUAGE_VERSION),
        std::string_view(vert), std::string_view(frag)}) {
    h = fnv1a(h, part);
    h = fnv1a(h, std::string_view("\0", 1));
  }
  return h;
}
#endif

bool binariesSupported() {
#if defined(__EMSCRIPTEN__)
  // WebGL keeps no program binaries.
  return false;
#else
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  return formats > 0;
#endif
}

GLuint compile(GLenum kind, const char* source, const char* name) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char info[1024] = {};
    glGetShaderInfoLog(s, sizeof info, nullptr, info);
    log::error("render: shader ", name, " does not compile: ", info);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

bool linked(GLuint program) {
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  return ok != 0;
}

GLuint compileAndLink(const char* vert, const char* frag, const char* name, bool retrievable) {
  GLuint v = compile(GL_VERTEX_SHADER, vert, name);
  GLuint f = compile(GL_FRAGMENT_SHADER, frag, name);
  if (!v || !f) {
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
#if !defined(__EMSCRIPTEN__)
  if (retrievable) glProgramParameteri(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
#else
  (void)retrievable;
#endif
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  if (!linked(p)) {
    char info[1024] = {};
    glGetProgramInfoLog(p, sizeof info, nullptr, info);
    log::error("render: shader ", name, " does not link: ", info);
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

#if !defined(__EMSCRIPTEN__)
// The kept programs' files in the folder.
std::vector<std::string> keptFiles() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(gFolder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("program-", 0) == 0) out.push_back(entry.path().string());
  }
  return out;
}

// Once per process, before the first kept program is read: a mark left by an earlier start means it died
// between handing a kept binary to the driver and its first frame.
void checkMark() {
  if (gState != CacheState::Unchecked) return;
  gState = CacheState::Trusted;
  if (!storage::exists(ProgramCache::inUseFile())) return;
  gState = CacheState::Distrusted;
  int removed = 0;
  for (const std::string& file : keptFiles()) removed += storage::removeFile(file) ? 1 : 0;
  storage::removeFile(ProgramCache::inUseFile());
  log::warn("render: the last start ended while loading kept shader programs; deleted the program cache (",
            removed, " files) and compiling every program");
}

// Driver crash drill: with STORYWALL_CRASH_ON_KEPT_PROGRAM set, the process dies where a kept binary would
// reach the driver, as a crafted binary makes some drivers do.
void crashDrill() {
  static const bool drill = std::getenv("STORYWALL_CRASH_ON_KEPT_PROGRAM") != nullptr;
  if (drill) {
    log::error("render: crash drill: dying as the driver takes a kept program");
    std::abort();
  }
}

// The largest file a kept program can be: a header and the largest binary.
constexpr uint64_t kMaxFileBytes = kKeptHeaderBytes + kMaxKeptBinary;

// The kept program, or 0 (with a log line when the file is there but of no use).
GLuint fromFile(const std::string& file, uint64_t key, const char* name) {
  checkMark();
  if (gState == CacheState::Distrusted) return 0;
  storage::FileRead read = storage::readFileUpTo(file, kMaxFileBytes);
  if (read.problem == storage::ReadProblem::TooLarge || read.problem == storage::ReadProblem::NotAFile) {
    log::warn("render: kept program ", file, " is damaged (", read.detail, "); compiling ", name, " again");
    storage::removeFile(file);
    return 0;
  }
  auto& bytes = read.bytes;
  if (!bytes) return 0;
  std::optional<KeptProgram> kept = readKeptProgram(*bytes);
  if (!kept) {
    log::warn("render: kept program ", file, " is damaged; compiling ", name, " again");
    return 0;
  }
  const std::string_view binary = kept->binary;
  if (kept->key != key) {
    log::debug("render: kept program ", name, " was made by another driver or from other shaders");
    return 0;
  }
  if (gState == CacheState::Trusted) {
    std::string problem;
    // Without the mark on disk nothing would stop a binary that crashes the driver from doing it again.
    if (!storage::writeFileAtomic(ProgramCache::inUseFile(), "loading kept programs\n", &problem)) {
      log::info("render: cannot mark the program cache in use (", problem, "); compiling ", name);
      return 0;
    }
    gState = CacheState::Marked;
  }
  crashDrill();
  GLuint p = glCreateProgram();
  glProgramBinary(p, GLenum(kept->format), binary.data(), GLsizei(binary.size()));
  if (!linked(p)) {
    glDeleteProgram(p);
    // Whatever error the driver raised is not the frame's.
    while (glGetError() != GL_NO_ERROR) {
    }
    log::info("render: the driver refused the kept program ", name, "; compiling it again");
    return 0;
  }
  return p;
}

void keep(GLuint program, const std::string& file, uint64_t key, const char* name) {
  GLint length = 0;
  glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
  if (length <= 0 || uint32_t(length) > kMaxKeptBinary) return;
  std::string binary(size_t(length), '\0');
  GLenum format = 0;
  GLsizei written = 0;
  glGetProgramBinary(program, length, &written, &format, binary.data());
  if (written <= 0) return;
  binary.resize(size_t(written));
  const std::string out = keptProgramFile(key, uint32_t(format), binary);
  std::string problem;
  if (!storage::makeDirectories(gFolder) || !storage::writeFileAtomic(file, out, &problem))
    log::info("render: cannot keep the program ", name, " in ", file, ": ", problem);
}
#endif

}  // namespace

void ProgramCache::setFolder(std::string folder) {
  gFolder = std::move(folder);
  gState = CacheState::Unchecked;
}
const std::string& ProgramCache::folder() { return gFolder; }

std::string ProgramCache::inUseFile() { return storage::join(gFolder, "in-use"); }

void ProgramCache::startCompleted() {
  if (gState != CacheState::Marked) return;
  gState = CacheState::Trusted;
  storage::removeFile(inUseFile());
}

// "ui" becomes program-ui.bin, so each program needs a name of its own or two would keep
// overwriting each other's file.
std::string ProgramCache::fileOf(const char* name) {
  return storage::join(gFolder, std::string("program-") + name + ".bin");
}

unsigned int ProgramCache::link(const char* vert, const char* frag, const char* name, bool* fromCache) {
  if (fromCache) *fromCache = false;
  const bool cached = !gFolder.empty() && binariesSupported();
  if (!cached) return compileAndLink(vert, frag, name, false);
#if defined(__EMSCRIPTEN__)
  return 0;
#else
  const uint64_t key = keyOf(vert, frag);
  const std::string file = fileOf(name);
  if (GLuint p = fromFile(file, key, name)) {
    if (fromCache) *fromCache = true;
    return p;
  }
  GLuint p = compileAndLink(vert, frag, name, true);
  if (p) keep(p, file, key, name);
  return p;
#endif
}

}  // namespace sw::render
