/*
 * Opens the FFmpeg libraries at run time and fills a table of function pointers from the header's
 * list, once per process. The outcome is kept either way: after a failure, later calls get the
 * same error without another try.
 */
#include "platform/video/ffmpeg_library.h"

#include <dlfcn.h>

#include <mutex>

namespace sw::video {

namespace {

// Two steps, because # does not expand its argument: with one, the name would end in
// LIBAVUTIL_VERSION_MAJOR instead of its number.
#define SW_STRINGIFY2(x) #x
#define SW_STRINGIFY(x) SW_STRINGIFY2(x)

// The sonames of the versions the headers describe, so that the structures read match the code loaded.
constexpr const char* kAvutil = "libavutil.so." SW_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
constexpr const char* kAvcodec = "libavcodec.so." SW_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kAvformat = "libavformat.so." SW_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
constexpr const char* kSwscale = "libswscale.so." SW_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);

struct Loaded {
  FfmpegLibrary library;
  std::string error;
  bool ok = false;
};

Loaded load() {
  Loaded out;
  // Kept open for the life of the process.
  void* avutil = dlopen(kAvutil, RTLD_NOW | RTLD_LOCAL);
  // Each library is opened only if the one before it was, so a null swscale means that one of them
  // failed, and dlerror still describes that failure.
  void* avcodec = avutil ? dlopen(kAvcodec, RTLD_NOW | RTLD_LOCAL) : nullptr;
  void* avformat = avcodec ? dlopen(kAvformat, RTLD_NOW | RTLD_LOCAL) : nullptr;
  void* swscale = avformat ? dlopen(kSwscale, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!swscale) {
    const char* why = dlerror();
    out.error = std::string("cannot load FFmpeg: ") + (why ? why : "unknown reason");
    return out;
  }
// A missing function returns from load at once, with ok still false.
#define SW_FFMPEG_RESOLVE(lib, name)                                         \
  out.library.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name)); \
  if (!out.library.name) {                                                   \
    out.error = std::string("FFmpeg has no ") + #name;                       \
    return out;                                                              \
  }
  SW_FFMPEG_FUNCTIONS(SW_FFMPEG_RESOLVE)
#undef SW_FFMPEG_RESOLVE
  out.ok = true;
  return out;
}

}  // namespace

const FfmpegLibrary* ffmpeg(std::string& error) {
  static std::once_flag once;
  static Loaded loaded;
  std::call_once(once, [] { loaded = load(); });
  if (!loaded.ok) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.library;
}

}  // namespace sw::video
