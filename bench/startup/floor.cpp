// The floor of the figures: the least an SDL2 + OpenGL ES program does on this machine (open the same
// window or off-screen surface, clear, present). The startup, drawing and memory figures are given as
// ratios to it, so that they mean the same on a busy machine.
//
// usage: storywall_floor [--headless] [--size WxH] [--frames N] [--rate FPS]
//   logs "first frame rendered" on stderr after the first present, finished (as storywall --verbose does),
//   then draws N more frames (at most FPS a second with --rate, as a window at 60 Hz would) and prints the
//   CPU time per frame in microseconds and the peak RSS in MB.
#include <GLES3/gl3.h>
#include <SDL2/SDL.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  int width = 540, height = 960, frames = 300;
  double rate = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--headless")) {
      headless = true;
    } else if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2) return 2;
    } else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
      frames = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--rate") && i + 1 < argc) {
      rate = std::atof(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--headless] [--size WxH] [--frames N] [--rate FPS]\n", argv[0]);
      return 2;
    }
  }
  if (headless) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "cannot start SDL video: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Uint32 flags = SDL_WINDOW_OPENGL | (headless ? SDL_WINDOW_HIDDEN : 0);
  SDL_Window* window = SDL_CreateWindow("storywall floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, flags);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) {
    std::fprintf(stderr, "cannot open a GLES 3 window: %s\n", SDL_GetError());
    return 1;
  }
  auto frame = [&](int i) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    glClearColor(0.99f, 0.96f, 0.88f - 0.0001f * float(i % 100), 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
  };
  frame(0);
  glFinish();
  std::fprintf(stderr, "first frame rendered\n");
  std::fflush(stderr);
  const double start = cpuSeconds();
  const Uint64 ticks = SDL_GetPerformanceFrequency();
  const Uint64 begun = SDL_GetPerformanceCounter();
  for (int i = 1; i <= frames; ++i) {
    frame(i);
    if (rate > 0) {
      // Sleeps until the frame's time comes, as a window paced by its display would.
      const Uint64 due = begun + Uint64(double(i) / rate * double(ticks));
      const Uint64 now = SDL_GetPerformanceCounter();
      if (due > now) SDL_Delay(Uint32(double(due - now) * 1000.0 / double(ticks)));
    }
  }
  glFinish();
  const double perFrame = frames > 0 ? (cpuSeconds() - start) / frames : 0;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("floor: %.1f us of CPU per frame (%d frames, %dx%d), peak RSS %.1f MB\n", perFrame * 1e6,
              frames, width, height, double(usage.ru_maxrss) / 1024.0);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
