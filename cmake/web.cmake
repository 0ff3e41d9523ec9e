# The web version (Emscripten): the libraries of build-web/deps (scripts/web/build-deps.sh), one memory
# shared with the tracker's worker threads, WebGL 2 for OpenGL ES 3.0, and no tests, benchmarks or tools
# (they run on the desktop build).

set(STORYWALL_WEB_DEPS "${PROJECT_SOURCE_DIR}/build-web/deps/prefix" CACHE PATH
    "Libraries built for the web by scripts/web/build-deps.sh")
if(NOT EXISTS "${STORYWALL_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "No web libraries in ${STORYWALL_WEB_DEPS}: run scripts/web/build-deps.sh first")
endif()
set(STORYWALL_TESTS OFF CACHE BOOL "" FORCE)
set(STORYWALL_BENCH OFF CACHE BOOL "" FORCE)
set(STORYWALL_CONTENT OFF CACHE BOOL "" FORCE)

list(PREPEND CMAKE_PREFIX_PATH "${STORYWALL_WEB_DEPS}")
list(PREPEND CMAKE_FIND_ROOT_PATH "${STORYWALL_WEB_DEPS}")
set(ENV{PKG_CONFIG_LIBDIR} "${STORYWALL_WEB_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "${STORYWALL_WEB_DEPS}/lib/pkgconfig")
set(OpenCV_DIR "${STORYWALL_WEB_DEPS}/lib/cmake/opencv4" CACHE PATH "")
set(SDL2_DIR "${STORYWALL_WEB_DEPS}/lib/cmake/SDL2" CACHE PATH "")
set(nlohmann_json_DIR "${STORYWALL_WEB_DEPS}/share/cmake/nlohmann_json" CACHE PATH "")

add_compile_options(-pthread -fexceptions)
add_link_options(-pthread -fexceptions)

# The platform backends pick their browser sources with this.
set(STORYWALL_WEB ON)

# The float forms of std::from_chars that this libc++ lacks.
add_compile_options("SHELL:-include ${PROJECT_SOURCE_DIR}/cmake/web/charconv_floats.h")
# <coroutine> for the same libc++.
include_directories(BEFORE SYSTEM ${PROJECT_SOURCE_DIR}/cmake/web/include)
add_compile_options(-Wno-deprecated-experimental-coroutine)
