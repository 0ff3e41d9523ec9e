// Shared by the GL tests: one off-screen window and renderer per test program, procedural textures, and
// comparison of frames with the reference pictures in reference/.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/image/image_codec.h"
#include "platform/render/renderer.h"
#include "platform/render/window.h"

namespace sw::render::testing {

// The window is declared first so that it is destroyed last, after the renderer that was built on
// it.
struct Gl {
  std::unique_ptr<Window> window;
  std::unique_ptr<Renderer> renderer;
};
using image::readImageFile;
using image::writePngFile;

// Created at the first call and kept until the program ends, so all tests share its state. The
// renderer stays null when the window could not be made, which SW_REQUIRE_GL checks.
inline Gl& gl() {
  static Gl g = [] {
    Gl made;
    made.window = std::make_unique<Window>(WindowOptions{.width = 108, .height = 192, .offscreen = true});
    if (made.window->ok()) made.renderer = std::make_unique<Renderer>(*made.window);
    return made;
  }();
  return g;
}

// Use it directly in a test body or another void function, before touching the renderer: a failed
// ASSERT returns from the function it stands in. The pointer is tested first because the second
// check goes through it.
#define SW_REQUIRE_GL()                                                                               \
  do {                                                                                                \
    ASSERT_TRUE(::sw::render::testing::gl().renderer) << ::sw::render::testing::gl().window->error(); \
    ASSERT_TRUE(::sw::render::testing::gl().renderer->ok());                                          \
  } while (0)

// An anti-aliased white disk on transparency, the shape of the application's round buttons and blobs.
inline TexturePtr diskTexture(int size) {
  auto t = std::make_shared<Texture>(size, size);
  auto& px = t->editPixels();
  const float c = (size - 1) / 2.0f, r = size / 2.0f - 1;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float d = std::hypot(x - c, y - c);
      // Alpha falls from 1 to 0 over a band one pixel wide around the radius. At size 64 the
      // centre is 31.5 and the radius 31, so a distance of 30.5 is still opaque, 31 gives one half
      // and 31.5 nothing.
      const float a = std::clamp(r - d + 0.5f, 0.0f, 1.0f);
      uint8_t* p = &px[(size_t(y) * size + x) * 4];
      // The colour stays white where alpha is 0 too, so that blending neighbouring texels does not
      // darken the rim.
      p[0] = p[1] = p[2] = 255;
      p[3] = uint8_t(a * 255);
    }
  return t;
}

// A soft round shape for blob layers: white, alpha falling smoothly from 1 in the middle to 0 at the rim.
inline TexturePtr softDiskTexture(int size) {
  auto t = std::make_shared<Texture>(size, size);
  auto& px = t->editPixels();
  const float c = (size - 1) / 2.0f, r = size / 2.0f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // The limit of 1 keeps the corners clear: beyond the rim the squared formula below would
      // rise again.
      const float d = std::min(1.0f, std::hypot(x - c, y - c) / r);
      // Flat in the middle and at the rim, so no edge shows. Halfway out, at d = 0.5, it is 0.75
      // squared, 0.5625, which is stored as 143.
      const float a = (1 - d * d) * (1 - d * d);
      uint8_t* p = &px[(size_t(y) * size + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = uint8_t(a * 255 + 0.5f);
    }
  return t;
}

// A checkerboard of `cells` squares across, in two colours.
inline TexturePtr checkerTexture(int size, int cells, const uint8_t a[3], const uint8_t b[3]) {
  auto t = std::make_shared<Texture>(size, size);
  // Smoothing is off so that the squares keep hard edges when the texture is enlarged.
  t->smooth = false;
  auto& px = t->editPixels();
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Integer division gives the square a pixel lies in: with size 8 and 2 cells, x = 3 is in
      // square 0 and x = 4 in square 1. An odd sum of column and row takes the second colour.
      const bool odd = ((x * cells / size) + (y * cells / size)) % 2;
      uint8_t* p = &px[(size_t(y) * size + x) * 4];
      const uint8_t* c = odd ? b : a;
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
      p[3] = 255;
    }
  return t;
}

// Rows are stored one after another at four bytes a pixel. Nothing is checked here, so x and y
// must lie inside the image.
inline const uint8_t* pixel(const Image& img, int x, int y) {
  return &img.rgba[(size_t(y) * img.width + x) * 4];
}

// Each of red, green and blue must be within the tolerance by itself; alpha is not compared.
inline ::testing::AssertionResult near(const Image& img, int x, int y, int r, int g, int b,
                                       int tolerance = 6) {
  const uint8_t* p = pixel(img, x, y);
  if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "pixel (" << x << ", " << y << ") is " << int(p[0]) << " " << int(p[1]) << " " << int(p[2])
         << ", expected " << r << " " << g << " " << b;
}

// Tolerant enough for other Mesa versions and drivers: a few pixels may differ on edges, none by much
// on average. STORYWALL_UPDATE_REFERENCES=1 rewrites the references instead.
inline ::testing::AssertionResult matchesReference(const Image& frame, const std::string& name) {
  namespace fs = std::filesystem;
  const std::string refPath =
      std::string(STORYWALL_SOURCE_DIR) + "/tests/platform/render/reference/" + name + ".png";
  // Only the exact value "1" counts. This comes before the reference is read, so it also creates a
  // reference that does not exist yet, and the call then succeeds without comparing anything.
  if (const char* update = std::getenv("STORYWALL_UPDATE_REFERENCES"); update && std::string(update) == "1") {
    writePngFile(refPath, frame.width, frame.height, frame.rgba);
    return ::testing::AssertionSuccess();
  }
  auto ref = readImageFile(refPath);
  const std::string outDir = std::string(STORYWALL_BINARY_DIR) + "/render-actual";
  fs::create_directories(outDir);
  const std::string actualPath = outDir + "/" + name + ".png";
  if (!ref) {
    writePngFile(actualPath, frame.width, frame.height, frame.rgba);
    return ::testing::AssertionFailure() << "no reference " << refPath << "; this run drew " << actualPath;
  }
  // The sizes must agree before the loop, which uses the frame's offsets to index the reference.
  if (ref->width != frame.width || ref->height != frame.height)
    return ::testing::AssertionFailure() << "size " << frame.width << "x" << frame.height << ", reference "
                                         << ref->width << "x" << ref->height;
  size_t bad = 0;
  double total = 0;
  for (size_t i = 0; i < frame.rgba.size(); i += 4) {
    // A pixel counts by its worst colour channel, and alpha is left out.
    int worst = 0;
    for (int c = 0; c < 3; ++c)
      worst = std::max(worst, std::abs(int(frame.rgba[i + c]) - int(ref->rgba[i + c])));
    total += worst;
    if (worst > 40) ++bad;
  }
  const size_t pixels = frame.rgba.size() / 4;
  const double mean = total / double(pixels);
  // At most one pixel in 200 may be off by more than 40: for 108 by 192, that is 103 of 20736. The
  // mean catches a slight shift over the whole picture that no single pixel would show. An empty
  // frame fails, because 0 / 0 is not a number and the comparison is false.
  if (bad * 200 <= pixels && mean <= 3.0) return ::testing::AssertionSuccess();
  writePngFile(actualPath, frame.width, frame.height, frame.rgba);
  return ::testing::AssertionFailure()
         << name << ": " << bad << " of " << pixels << " pixels differ, mean difference " << mean
         << "; this run drew " << actualPath;
}

}  // namespace sw::render::testing
