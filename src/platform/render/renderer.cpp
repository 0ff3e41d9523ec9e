#include "platform/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/engine/log.h"
#include "platform/input/input_system.h"
#include "platform/render/fisheye.h"
#include "platform/render/gl.h"
#include "platform/render/lens_mesh.h"
#include "platform/render/program_cache.h"
#include "platform/render/shader_sources.h"

namespace sw::render {
namespace {

// The GL texture of an sw::Texture, kept in its gpu slot; deleted with it while the context lives.
struct GpuTexture : Texture::GpuData {
  GLuint id = 0;
  // Over the GPU's size limit: drawn as nothing, said once.
  bool refused = false;
  uint64_t version = ~uint64_t(0);
  int width = -1;
  int height = -1;
  bool smooth = true;
  // Every texel of the last upload was opaque.
  bool opaque = false;
  // The texture's pixels were freed before this context had them: said once, drawn as nothing.
  bool lost = false;
  std::weak_ptr<void> context;
  // The same picture in half floats, for the soft shapes of blob layers: filtered in float, a shape
  // stretched thirty times still gives a smooth field (8-bit filtering would give it steps).
  GLuint fieldId = 0;
  uint64_t fieldVersion = ~uint64_t(0);
  ~GpuTexture() override {
    if (context.expired()) return;
    if (id) glDeleteTextures(1, &id);
    if (fieldId) glDeleteTextures(1, &fieldId);
  }
};

// Colour times alpha, rounded (x * a / 255 through the exact (v + 128) * 257 >> 16 form).
void premultiply(const uint8_t* src, uint8_t* dst, size_t bytes) {
  for (size_t i = 0; i < bytes; i += 4) {
    const unsigned a = src[i + 3];
    for (size_t c = 0; c < 3; ++c) {
      const unsigned v = src[i + c] * a + 128;
      dst[i + c] = uint8_t((v + (v >> 8)) >> 8);
    }
    dst[i + 3] = uint8_t(a);
  }
}

bool opaque(const uint8_t* px, size_t bytes) {
  uint8_t all = 255;
  for (size_t i = 3; i < bytes; i += 4) all &= px[i];
  return all == 255;
}

GLuint makeSolidTexture(const uint8_t rgba[4]) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  return id;
}

// From this many pixels on the shorter side of the frame, soft layers are drawn at half resolution.
constexpr int kSoftHalfFrom = 1000;
// Gradients are drawn at half resolution where they cover their bounding box this many times over or more.
constexpr double kSoftOverdraw = 1.5;

// A colour texture with its framebuffer.
struct Target {
  GLuint fbo = 0;
  GLuint texture = 0;
  int width = 0;
  int height = 0;

  // Floats hold a blob field summed above 1, finely enough for the slow slopes of stretched shapes; half
  // floats where the driver cannot blend floats, bytes where it cannot draw into either.
  enum class Format { Bytes, Half, Float };
  Format format = Format::Bytes;
  bool filtered = false;

  void release() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (texture) glDeleteTextures(1, &texture);
    fbo = texture = 0;
    width = height = 0;
  }
  // Float targets are read with linear filtering only where `linear` says the driver filters them.
  bool ensure(int w, int h, Format want = Format::Bytes, bool linear = false) {
    if (fbo && w == width && h == height && format == want && linear == filtered) return true;
    release();
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (want == Format::Float)
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
    else if (want == Format::Half)
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, w, h, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
    else
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const GLint filter = want == Format::Bytes || linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete) {
      release();
      if (want != Format::Bytes)
        return ensure(w, h, want == Format::Float ? Format::Half : Format::Bytes, true);
      log::error("render: cannot make a ", w, "x", h, " frame target");
      return false;
    }
    width = w;
    height = h;
    format = want;
    filtered = linear;
    return true;
  }
};

// The pixels a clip rectangle of a pass covers: the box around its corners as the pass projects them.
// Through the resting lens bent into the geometry (`lens`, the strength) its edges bow outwards: the box
// around points along them.
PixelBox clipPixels(const Mat4& viewProjection, const ClipRect& clip, int width, int height, float lens = 0) {
  float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
  const float aspect = float(width) / float(std::max(height, 1));
  const int steps = lens > 0 ? 8 : 1;
  const Vec2 corners[4] = {
      {clip.minX, clip.minY}, {clip.maxX, clip.minY}, {clip.maxX, clip.maxY}, {clip.minX, clip.maxY}};
  for (int e = 0; e < 4; ++e)
    for (int k = 0; k < steps; ++k) {
      const float t = float(k) / float(steps);
      const Vec2 a = corners[e], b = corners[(e + 1) % 4];
      const Vec3 p = viewProjection.transformPoint({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, 0});
      const Vec2 q = fisheyeScreenPoint({p.x, p.y}, aspect, lens);
      minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
      minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
    }
  // Pixel centres inside the rectangle are drawn, as a quad of the same rectangle would be.
  auto px = [](float ndc, int size) {
    return std::clamp(int(std::lround((ndc + 1) / 2 * float(size))), 0, size);
  };
  return {px(minX, width), px(minY, height), px(maxX, width), px(maxY, height)};
}

void scissor(PixelBox box) {
  glScissor(box.x0, box.y0, std::max(0, box.x1 - box.x0), std::max(0, box.y1 - box.y0));
}

// Scissors the frame to a batch's clip rectangle within the region being drawn; returns the box.
PixelBox applyClip(const DrawList& list, const DrawList::Pass& pass, int32_t clip, int width, int height,
                   float lens, PixelBox region) {
  PixelBox box = region;
  if (clip >= 0)
    box = intersect(region, clipPixels(pass.viewProjection, list.clips()[size_t(clip)], width, height, lens));
  scissor(box);
  return box;
}

// The pixels of a triangle (screen points -1..1) inside a box of a target of `width` x `height`: the
// polygon cut by the box's four sides, its area by the shoelace formula.
double coveredPixels(const Vec2 (&tri)[3], PixelBox box, int width, int height) {
  Vec2 poly[16], next[16];
  int n = 3;
  for (int i = 0; i < 3; ++i)
    poly[i] = {(tri[i].x + 1) / 2 * float(width), (tri[i].y + 1) / 2 * float(height)};
  const float edges[4] = {float(box.x0), float(box.y0), float(box.x1), float(box.y1)};
  for (int side = 0; side < 4 && n > 0; ++side) {
    auto inside = [&](Vec2 p) {
      const float v = side % 2 == 0 ? p.x : p.y;
      return side < 2 ? v >= edges[side] : v <= edges[side];
    };
    int m = 0;
    for (int i = 0; i < n && m < 15; ++i) {
      const Vec2 a = poly[i], b = poly[(i + 1) % n];
      const bool ina = inside(a), inb = inside(b);
      if (ina) next[m++] = a;
      if (ina != inb) {
        const float va = side % 2 == 0 ? a.x : a.y, vb = side % 2 == 0 ? b.x : b.y;
        const float t = (edges[side] - va) / (vb - va);
        next[m++] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
      }
    }
    n = m;
    std::copy(next, next + m, poly);
  }
  double twice = 0;
  for (int i = 0; i < n; ++i) {
    const Vec2 a = poly[i], b = poly[(i + 1) % n];
    twice += double(a.x) * double(b.y) - double(b.x) * double(a.y);
  }
  return std::abs(twice) / 2;
}

// Two box passes of radius 2 along x, then along y, over RGBA floats (edges clamped).
void blurField(std::vector<float>& px, int w, int h) {
  if (w < 8 || h < 8) return;
  std::vector<float> tmp(px.size());
  auto pass = [&](const std::vector<float>& src, std::vector<float>& dst, bool alongX) {
    const int len = alongX ? w : h, lines = alongX ? h : w;
    for (int line = 0; line < lines; ++line)
      for (int i = 0; i < len; ++i)
        for (int c = 0; c < 4; ++c) {
          float sum = 0;
          for (int k = -2; k <= 2; ++k) {
            const int j = std::clamp(i + k, 0, len - 1);
            const size_t at = alongX ? (size_t(line) * w + j) : (size_t(j) * w + line);
            sum += src[at * 4 + c];
          }
          const size_t here = alongX ? (size_t(line) * w + i) : (size_t(i) * w + line);
          dst[here * 4 + c] = sum / 5;
        }
  };
  for (int round = 0; round < 2; ++round) {
    pass(px, tmp, true);
    pass(tmp, px, false);
  }
}

}  // namespace

// Where the still layers of a frame end: the first batch of the lens passes drawn each frame (pass
// `pass`, batch `batch`; past the last pass when all of them are still), and whether drawing them once
// and copying them pays: they must cover the screen one and a half times over or more.
struct LayerCut {
  size_t pass = 0;
  uint32_t batch = 0;
  bool worth = false;
};

// A batch that has not changed for this many frames is taken for still.
constexpr uint16_t kStillAfterFrames = 30;

// From the first batch drawn (batch `from` of pass `firstPass`, or that pass's first when 0), the batches of
// the lens passes in their drawing order that have been still (`steady`: frames unchanged, per batch), up to
// the first that is not.
LayerCut stillLayersEnd(const DrawList& list, const std::vector<uint16_t>& steady, size_t firstPass,
                        uint32_t from) {
  LayerCut cut{list.passes().size(), 0, false};
  if (steady.size() != list.batches().size()) return {firstPass, from, false};
  double covered = 0;
  bool ended = false;
  for (size_t p = firstPass; p < list.passes().size() && !ended; ++p) {
    const auto& pass = list.passes()[p];
    if (pass.overlay) continue;
    for (uint32_t b = p == firstPass && from ? from : pass.firstBatch; b < pass.firstBatch + pass.batchCount;
         ++b) {
      if (steady[b] < kStillAfterFrames) {
        cut = {p, b, false};
        ended = true;
        break;
      }
      // The batch's share of the screen (a blob surface also sums its field: counted twice).
      const auto& batch = list.batches()[b];
      double area = 0;
      for (uint32_t t = batch.firstIndex; t + 2 < batch.firstIndex + batch.indexCount; t += 3) {
        Vec2 tri[3];
        for (int k = 0; k < 3; ++k) {
          const DrawVertex& v = list.vertices()[list.indices()[t + uint32_t(k)]];
          const Vec3 q = pass.viewProjection.transformPoint({v.x, v.y, v.z});
          tri[k] = {q.x, q.y};
        }
        area += coveredPixels(tri, {0, 0, 1, 1}, 1, 1);
      }
      covered += batch.surface >= 0 ? 2 * area : area;
    }
  }
  cut.worth = covered >= 1.5;
  return cut;
}

// One variant of the UI shader (see shaders/ui.frag) and the draw it last had its uniforms for.
struct UiProgram {
  GLuint id = 0;
  GLint viewProjection = -1, lensStrength = -1, lensAspect = -1;
  // Linking was tried (the plain one at start, the others when a batch first needs them).
  bool tried = false;
  uint64_t stamp = 0;
};

// The line that picks a variant of ui.frag, and the variant's name in the program cache.
struct ShadingSource {
  const char* define;
  const char* name;
};
constexpr ShadingSource kShadingSources[kShadings] = {{"", "ui"},
                                                      {"#define SHADING_TEXT 1\n", "ui-text"},
                                                      {"#define SHADING_RADIAL 1\n", "ui-radial"},
                                                      {"#define SHADING_GRADIENT 1\n", "ui-gradient"}};

struct Renderer::Gpu {
  std::weak_ptr<void> context;
  UiProgram ui[kShadings];
  // Bumped whenever the pass's matrix or lens changes: a program whose stamp differs sets them again.
  uint64_t uiStamp = 1;
  GLuint boundProgram = 0;
  GLuint fisheyeProgram = 0;
  GLint fisheyeStrength = -1, fisheyeSoftness = -1, fisheyeAspect = -1;
  GLuint blobProgram = 0;
  GLint blobViewProjection = -1, blobThreshold = -1, blobSoftness = -1, blobOutline = -1,
        blobOutlineColor = -1, blobFrameSize = -1, blobLensStrength = -1, blobLensAspect = -1;
  // The field of the blob layer being drawn, in the finest format the driver draws and blends into (lowered
  // for good when a target of it cannot be made).
  Target field;
  Target::Format fieldFormat = Target::Format::Bytes;
  // Whether the driver filters RGBA32F textures linearly (else the field uses half floats, which it must).
  bool floatLinear = false;
  // The resting lens's triangles, cut finer (see lens_mesh.h).
  LensMesh lensMesh;
  GLuint vao = 0, vbo = 0, ibo = 0, emptyVao = 0;
  GLuint white = 0, transparent = 0;
  GLint maxTextureSize = 0;
  Target scene, post;
  // The still layers (see stillLayersEnd): drawn up to `layersCut`, holding the batches marked in
  // `layersHold`, valid while none of those changes.
  Target layers;
  bool layersValid = false;
  LayerCut layersCut;
  std::vector<uint8_t> layersHold;
  // The soft layers drawn at half resolution, and the program that lays them over the frame (linked when
  // first needed).
  Target soft;
  GLuint layerProgram = 0;
  bool layerTried = false;
  // The last frame drawn by regions (see FrameMemory::changes), and whether it holds that frame.
  Target retained;
  bool retainedValid = false;
  std::vector<uint8_t> staging;
  std::vector<float> fieldStaging;
  // GL error codes already reported (each is logged once).
  std::vector<GLenum> reportedErrors;
  // The framebuffer that holds the finished frame (0: the window's own) and its size; none before the
  // first frame.
  bool finishedValid = false;
  GLuint finishedFbo = 0;
  int finishedWidth = 0, finishedHeight = 0;
  // The colours that fill the left and right sides of a portrait column.
  Color finishedSides[2];

  // Links a variant of the UI shader; false (and a log line from the compiler) when the driver refuses it.
  bool linkUi(Shading shading, int& fromCache) {
    UiProgram& p = ui[int(shading)];
    p.tried = true;
    const ShadingSource& source = kShadingSources[int(shading)];
    // The define goes right after the version line, which must stay the first.
    std::string frag(shaders::kUiFrag);
    frag.insert(frag.find('\n') + 1, source.define);
    bool kept = false;
    p.id = ProgramCache::link(shaders::kUiVert, frag.c_str(), source.name, &kept);
    if (kept) ++fromCache;
    if (!p.id) return false;
    p.viewProjection = glGetUniformLocation(p.id, "uViewProjection");
    p.lensStrength = glGetUniformLocation(p.id, "uLensStrength");
    p.lensAspect = glGetUniformLocation(p.id, "uLensAspect");
    glUseProgram(p.id);
    glUniform1i(glGetUniformLocation(p.id, "uTexture"), 0);
    boundProgram = p.id;
    return true;
  }

  void linkLayer(int& fromCache) {
    layerTried = true;
    bool kept = false;
    layerProgram = ProgramCache::link(shaders::kFisheyeVert, shaders::kLayerFrag, "layer", &kept);
    if (kept) ++fromCache;
    if (!layerProgram) {
      log::error("render: soft layers drawn at the frame's resolution");
      return;
    }
    glUseProgram(layerProgram);
    glUniform1i(glGetUniformLocation(layerProgram, "uLayer"), 0);
    boundProgram = layerProgram;
  }

  // Uses the variant for `shading` (the plain one if it cannot be had) with the current pass's matrix and
  // lens.
  void useUi(Shading shading, const Mat4& viewProjection, float lens, float aspect, int& fromCache) {
    UiProgram* p = &ui[int(shading)];
    if (!p->tried && !linkUi(shading, fromCache))
      log::error("render: drawing ", kShadingSources[int(shading)].name, " batches with the plain shader");
    if (!p->id) p = &ui[0];
    if (boundProgram != p->id) {
      glUseProgram(p->id);
      boundProgram = p->id;
    }
    if (p->stamp == uiStamp) return;
    p->stamp = uiStamp;
    glUniformMatrix4fv(p->viewProjection, 1, GL_FALSE, viewProjection.m);
    glUniform1f(p->lensStrength, lens);
    glUniform1f(p->lensAspect, aspect);
  }

  void useProgram(GLuint id) {
    glUseProgram(id);
    boundProgram = id;
  }

  // The half-float copy of a shape's picture (made on first use, again when its pixels change).
  GLuint fieldTextureFor(const Texture* t, FrameStats& stats) {
    const GLuint plain = textureFor(t, stats, false);
    auto* gpu = t ? dynamic_cast<GpuTexture*>(t->gpu.get()) : nullptr;
    if (!gpu || gpu->refused || plain == transparent || plain == white) return plain;
    if (!gpu->fieldId) {
      glGenTextures(1, &gpu->fieldId);
      gpu->fieldVersion = ~uint64_t(0);
    }
    if (gpu->fieldVersion != t->version()) {
      const int w = t->width(), h = t->height();
      const size_t n = size_t(w) * size_t(h) * 4;
      fieldStaging.resize(n);
      if (t->pixelsDropped()) {
        // Only the GPU has the picture (drawn plain before it became a shape): read back, premultiplied.
        readBack(gpu->id, w, h, staging);
        for (size_t i = 0; i < n; ++i) fieldStaging[i] = float(staging[i]) / 255.0f;
      } else {
        const uint8_t* px = t->pixels().data();
        for (size_t i = 0; i < n; i += 4) {
          const float a = float(px[i + 3]) / 255.0f;
          for (size_t c = 0; c < 3; ++c) fieldStaging[i + c] = float(px[i + c]) / 255.0f * a;
          fieldStaging[i + 3] = a;
        }
      }
      glBindTexture(GL_TEXTURE_2D, gpu->fieldId);
      // The 8-bit steps of a soft picture become the contour's jitter once a shape is stretched far: a
      // light blur (two box passes of radius 2 each way, near a Gaussian of 1.4 texels) smooths them.
      blurField(fieldStaging, w, h);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, t->width(), t->height(), 0, GL_RGBA, GL_FLOAT,
                   fieldStaging.data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      gpu->fieldVersion = t->version();
      ++stats.textureUploads;
    }
    dropUploaded(t, *gpu);
    return gpu->fieldId;
  }

  // The RGBA8 texels of a texture of this context, row 0 first, through a framebuffer of its own.
  static void readBack(GLuint texture, int width, int height, std::vector<uint8_t>& into) {
    GLint drawing = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawing);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    into.assign(size_t(width) * size_t(height) * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, into.data());
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(drawing));
    glDeleteFramebuffers(1, &fbo);
  }

  // A picture nothing reads back keeps its pixels only on the GPU once they are there.
  static void dropUploaded(const Texture* t, const GpuTexture& gpu) {
    if (t->gpuOnly && !t->pixelsDropped() && gpu.version == t->version() &&
        (!gpu.fieldId || gpu.fieldVersion == t->version()))
      // The pixels are the renderer's to free here: the owner gave them up with gpuOnly.
      const_cast<Texture*>(t)->dropPixels();
  }

  // Whether the batch begins with a quad that hides the whole screen: opaque colour and texture, plain or
  // dithered, not clipped, an axis-aligned rectangle over the screen's corners (the resting lens only
  // pushes its edges further out).
  bool hidesScreen(const DrawList& list, const DrawList::Pass& pass, const DrawList::Batch& batch,
                   FrameStats& stats) {
    if (batch.surface >= 0 || batch.clip >= 0 || batch.indexCount < 6) return false;
    const auto& v = list.vertices();
    const auto& idx = list.indices();
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    Vec2 at[6];
    for (uint32_t i = 0; i < 6; ++i) {
      const DrawVertex& d = v[idx[batch.firstIndex + i]];
      if (d.rgba[3] != 255 || (d.mode != 0 && d.mode != 32)) return false;
      const Vec3 p = pass.viewProjection.transformPoint({d.x, d.y, d.z});
      at[i] = {p.x, p.y};
      minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    if (minX > -1 || maxX < 1 || minY > -1 || maxY < 1) return false;
    constexpr float kNear = 1e-4f;
    for (const Vec2& p : at)
      if ((std::abs(p.x - minX) > kNear && std::abs(p.x - maxX) > kNear) ||
          (std::abs(p.y - minY) > kNear && std::abs(p.y - maxY) > kNear))
        return false;
    // Two triangles over the rectangle, not two over one half: their areas make the whole.
    auto area = [](Vec2 a, Vec2 b, Vec2 c) {
      return std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    };
    const float whole = (maxX - minX) * (maxY - minY);
    if (std::abs(area(at[0], at[1], at[2]) + area(at[3], at[4], at[5]) - whole) > whole * 1e-3f) return false;
    if (!batch.texture) return true;
    textureFor(batch.texture, stats);
    auto* gpu = dynamic_cast<GpuTexture*>(batch.texture->gpu.get());
    return gpu && !gpu->refused && gpu->opaque && gpu->version == batch.texture->version();
  }

  // The GPU object of a texture, uploaded when its pixels changed; `drop`: a gpuOnly picture's pixels go
  // once uploaded (a shape's field is made from them first).
  GLuint textureFor(const Texture* t, FrameStats& stats, bool drop = true) {
    if (!t) return white;
    if (t->width() <= 0 || t->height() <= 0 ||
        (!t->pixelsDropped() && t->pixels().size() < size_t(t->width()) * size_t(t->height()) * 4))
      return transparent;
    auto* gpu = dynamic_cast<GpuTexture*>(t->gpu.get());
    // A GPU object of another (or a closed) context is no use here: made again in this one.
    const bool sameContext =
        gpu && !gpu->context.owner_before(context) && !context.owner_before(gpu->context);
    if (!sameContext) {
      // Its name means nothing in this context; deleting it here could free one of ours.
      if (gpu) gpu->id = 0;
      auto made = std::make_unique<GpuTexture>();
      made->context = context;
      glGenTextures(1, &made->id);
      gpu = made.get();
      // The slot is the renderer's own cache, mutable behind a const texture on purpose.
      const_cast<Texture*>(t)->gpu = std::move(made);
    }
    if (t->width() > maxTextureSize || t->height() > maxTextureSize) {
      if (!gpu->refused)
        log::warn("render: texture ", t->name, " is ", t->width(), "x", t->height(),
                  ", over the GPU's limit of ", maxTextureSize, "; not drawn");
      gpu->refused = true;
      return transparent;
    }
    gpu->refused = false;
    if (gpu->version != t->version() && t->pixelsDropped()) {
      if (!gpu->lost)
        log::warn("render: texture ", t->name, " has no pixels left to upload to this context; not drawn");
      gpu->lost = true;
      return transparent;
    }
    glBindTexture(GL_TEXTURE_2D, gpu->id);
    if (gpu->version != t->version()) {
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      // Premultiplied on the GPU, so that filtering never bleeds the colour of transparent texels into edges.
      const size_t bytes = size_t(t->width()) * size_t(t->height()) * 4;
      const uint8_t* data = t->pixels().data();
      // Opaque pictures (camera, video, JPEG) are the same premultiplied: sent as they are.
      gpu->opaque = opaque(data, bytes);
      if (!gpu->opaque) {
        staging.resize(bytes);
        premultiply(data, staging.data(), bytes);
        data = staging.data();
      }
      if (gpu->width != t->width() || gpu->height != t->height()) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width(), t->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gpu->width = t->width();
        gpu->height = t->height();
      } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t->width(), t->height(), GL_RGBA, GL_UNSIGNED_BYTE, data);
      }
      gpu->version = t->version();
      ++stats.textureUploads;
      gpu->smooth = !t->smooth;  // forces the filter below to be set
    }
    if (gpu->smooth != t->smooth) {
      const GLint filter = t->smooth ? GL_LINEAR : GL_NEAREST;
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
      gpu->smooth = t->smooth;
    }
    if (drop) dropUploaded(t, *gpu);
    return gpu->id;
  }
};

Renderer::Renderer(Window& window) : window_(window), gpu_(std::make_unique<Gpu>()) {
  if (!window.ok()) {
    log::error("render: no GL context, nothing will be drawn");
    return;
  }
  window.makeCurrent();
  Gpu& g = *gpu_;
  g.context = window.contextLifetime();
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &g.maxTextureSize);
  {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    bool floatTarget = false, floatBlend = false, halfTarget = false, floatLinear = false;
    for (GLint i = 0; i < count; ++i) {
      const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
      if (!e) continue;
      const std::string_view name(e);
      floatTarget = floatTarget || name == "GL_EXT_color_buffer_float";
      floatBlend = floatBlend || name == "GL_EXT_float_blend";
      halfTarget = halfTarget || name == "GL_EXT_color_buffer_half_float";
      floatLinear = floatLinear || name == "GL_OES_texture_float_linear";
    }
    g.floatLinear = floatLinear;
    // The field is read with linear filtering (it has half the frame's resolution): RGBA32F only where the
    // driver filters it, else half floats.
    g.fieldFormat = floatTarget && floatBlend && floatLinear ? Target::Format::Float
                    : floatTarget || halfTarget              ? Target::Format::Half
                                                             : Target::Format::Bytes;
  }
  // Linked once on this machine, then taken from the data folder's cache.
  // The plain UI shader now; its other variants when a frame first needs them.
  g.linkUi(Shading::Plain, programsFromCache_);
  for (auto [program, vert, frag, name] :
       {std::tuple{&g.fisheyeProgram, shaders::kFisheyeVert, shaders::kFisheyeFrag, "fisheye"},
        std::tuple{&g.blobProgram, shaders::kUiVert, shaders::kBlobFrag, "blob"}}) {
    bool kept = false;
    *program = ProgramCache::link(vert, frag, name, &kept);
    if (kept) ++programsFromCache_;
  }
  log::debug("render: ", programsFromCache_, " shader programs from the program cache");
  if (g.blobProgram) {
    g.blobViewProjection = glGetUniformLocation(g.blobProgram, "uViewProjection");
    g.blobThreshold = glGetUniformLocation(g.blobProgram, "uThreshold");
    g.blobSoftness = glGetUniformLocation(g.blobProgram, "uSoftness");
    g.blobOutline = glGetUniformLocation(g.blobProgram, "uOutline");
    g.blobOutlineColor = glGetUniformLocation(g.blobProgram, "uOutlineColor");
    g.blobFrameSize = glGetUniformLocation(g.blobProgram, "uFrameSize");
    g.blobLensStrength = glGetUniformLocation(g.blobProgram, "uLensStrength");
    g.blobLensAspect = glGetUniformLocation(g.blobProgram, "uLensAspect");
    glUseProgram(g.blobProgram);
    glUniform1i(glGetUniformLocation(g.blobProgram, "uMask"), 0);
    glUniform1i(glGetUniformLocation(g.blobProgram, "uField"), 1);
  }
  if (g.fisheyeProgram) {
    g.fisheyeStrength = glGetUniformLocation(g.fisheyeProgram, "uStrength");
    g.fisheyeSoftness = glGetUniformLocation(g.fisheyeProgram, "uSoftness");
    g.fisheyeAspect = glGetUniformLocation(g.fisheyeProgram, "uAspect");
    glUseProgram(g.fisheyeProgram);
    glUniform1i(glGetUniformLocation(g.fisheyeProgram, "uScene"), 0);
  }
  glGenVertexArrays(1, &g.vao);
  glGenVertexArrays(1, &g.emptyVao);
  glGenBuffers(1, &g.vbo);
  glGenBuffers(1, &g.ibo);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  const GLsizei stride = sizeof(DrawVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(DrawVertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(DrawVertex, u)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        reinterpret_cast<void*>(offsetof(DrawVertex, rgba)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(DrawVertex, localX)));
  glBindVertexArray(0);
  const uint8_t white[4] = {255, 255, 255, 255}, clear[4] = {0, 0, 0, 0};
  g.white = makeSolidTexture(white);
  g.transparent = makeSolidTexture(clear);
}

Renderer::~Renderer() {
  Gpu& g = *gpu_;
  if (g.context.expired()) return;
  window_.makeCurrent();
  g.scene.release();
  g.post.release();
  g.soft.release();
  g.layers.release();
  if (g.layerProgram) glDeleteProgram(g.layerProgram);
  g.retained.release();
  g.field.release();
  if (g.blobProgram) glDeleteProgram(g.blobProgram);
  for (const UiProgram& p : g.ui)
    if (p.id) glDeleteProgram(p.id);
  if (g.fisheyeProgram) glDeleteProgram(g.fisheyeProgram);
  glDeleteVertexArrays(1, &g.vao);
  glDeleteVertexArrays(1, &g.emptyVao);
  glDeleteBuffers(1, &g.vbo);
  glDeleteBuffers(1, &g.ibo);
  glDeleteTextures(1, &g.white);
  glDeleteTextures(1, &g.transparent);
}

bool Renderer::ok() const {
  return !gpu_->context.expired() && gpu_->ui[0].id && gpu_->fisheyeProgram && gpu_->blobProgram;
}

void Renderer::setCollector(Collector collector) { collector_ = std::move(collector); }

void Renderer::onPhase(FramePhase phase, float) {
  if (phase != FramePhase::Render || !ok()) return;
  // Nobody sees a hidden or minimised window: drawing it would only burn the processor.
  if (!window_.visible()) return;
  drewFrame_ = false;
  if (onDemand_ && !frameRequested_) return;
  frameRequested_ = false;
  Engine* engine = engine_ ? engine_ : Engine::current();
  collect(engine);
  const int w = window_.width(), h = window_.height();
  // A window that lost its picture (uncovered, resized) is drawn again whatever the scene holds.
  if (window_.takeDamage()) memory_.forget();
  FrameMemory::Change change = FrameMemory::Change::All;
  if (!onDemand_) {
    const float lens = list_.distortion > 0 && list_.distortion <= kBakedLensLimit
                           ? fisheyeParams(list_.distortion).strength
                           : 0;
    change = memory_.changes(list_, w, h, lens, regions_);
    noteChanges(change);
    if (change == FrameMemory::Change::None || ambientWaits(engine, change)) {
      stats_ = {};
      return;
    }
  }
  // Drawn by regions over the retained last frame when every frame is drawn (the window, --draw-frames);
  // a frame drawn on demand is drawn whole. While frames keep changing all over (a camera's picture), they
  // are drawn straight into the window: keeping a copy would only add a screen of copying to each.
  const bool regionsNow = change == FrameMemory::Change::Regions;
  wholeInARow_ = regionsNow ? 0 : wholeInARow_ + 1;
  const bool byRegions = !onDemand_ && regionRedraw_ && (regionsNow || wholeInARow_ < kWholeBeforeDirect);
  if (!regionsNow || !byRegions) regions_.clear();
  draw(list_, w, h, regions_, byRegions, !onDemand_ && regionRedraw_ ? &steadyFor_ : nullptr);
  memory_.remember(list_, w, h);
  drewFrame_ = true;
  ++framesDrawn_;
  if (engine) drawnAt_ = engine->time();
  pixelsShaded_ += stats_.pixelsShaded;
  pixelsCopied_ += stats_.pixelsCopied;
  drawnAtFrame_ = engine ? engine->frameCount() : 0;
}

void Renderer::noteChanges(FrameMemory::Change change) {
  Gpu& g = *gpu_;
  if (change == FrameMemory::Change::All) {
    steadyFor_.assign(list_.batches().size(), 0);
    g.layersValid = false;
    return;
  }
  const std::vector<uint8_t>& changed = memory_.changedBatches();
  for (size_t b = 0; b < changed.size() && b < steadyFor_.size(); ++b) {
    if (!changed[b]) {
      steadyFor_[b] = uint16_t(std::min<int>(steadyFor_[b] + 1, UINT16_MAX));
      continue;
    }
    steadyFor_[b] = 0;
    if (b < g.layersHold.size() && g.layersHold[b]) g.layersValid = false;
  }
}

bool Renderer::ambientWaits(Engine* engine, FrameMemory::Change change) {
  if (!engine) return false;
  const double now = engine->time();
  auto& input = input::InputSystem::of(*engine);
  const Vec2 at = input.pointerPosition();
  if (input.pointerPressed() || at.x != pointerAt_.x || at.y != pointerAt_.y) touchedAt_ = now;
  pointerAt_ = at;
  const bool sameMakeUp = change == FrameMemory::Change::Regions || change == FrameMemory::Change::Most;
  const double quiet = now - touchedAt_;
  if (!sameMakeUp || ambient_.rate <= 0 || quiet < ambient_.afterSeconds || engine->fullFrameRateWanted())
    return false;
  const float rate =
      quiet >= ambient_.restAfterSeconds && ambient_.restRate > 0 ? ambient_.restRate : ambient_.rate;
  // Half a frame of slack, so that 30 a second out of 60 is every other frame.
  return now - drawnAt_ + 0.5 * double(engine->deltaTime()) < 1.0 / double(rate);
}

void Renderer::collect(Engine* engine) {
  list_.clear();
  if (!engine || !engine->activeScene()) return;
  if (collector_)
    collector_(*engine->activeScene(), list_, window_.width(), window_.height());
  else
    scene_.collect(*engine->activeScene(), list_, window_.width(), window_.height());
}

Color Renderer::edgeColor(int x, int height) {
  // One column of the frame just drawn (the read framebuffer), averaged.
  std::vector<uint8_t> column(size_t(std::max(0, height)) * 4);
  if (column.empty()) return Color{0, 0, 0, 1};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, 0, 1, height, GL_RGBA, GL_UNSIGNED_BYTE, column.data());
  double sum[3] = {0, 0, 0};
  for (size_t i = 0; i < column.size(); i += 4)
    for (int k = 0; k < 3; ++k) sum[k] += column[i + size_t(k)];
  const double n = double(height) * 255.0;
  return Color{float(sum[0] / n), float(sum[1] / n), float(sum[2] / n), 1};
}

void Renderer::render(const DrawList& list) { render(list, window_.width(), window_.height()); }

void Renderer::render(const DrawList& list, int width, int height) {
  draw(list, width, height, {}, false, nullptr);
}

void Renderer::draw(const DrawList& list, int width, int height, std::span<const PixelBox> regions,
                    bool retained, const std::vector<uint16_t>* steady) {
  stats_ = {};
  if (!ok() || width <= 0 || height <= 0) return;
  Gpu& g = *gpu_;
  // Only the frames of the render phase follow which batches changed.
  if (!steady) g.layersValid = false;
  window_.makeCurrent();
  // Any other frame leaves the window's picture unknown to the skip check.
  memory_.forget();
  // At rest the lens is drawn into the geometry, straight into the window; the transitions' bulge goes
  // through the post pass from an off-screen frame.
  const bool lensPass = list.distortion > kBakedLensLimit;
  const float bakedStrength = !lensPass && list.distortion > 0 ? fisheyeParams(list.distortion).strength : 0;
  // A portrait column of a wider window is drawn off the window, then copied into its place.
  const bool toWindow = width == window_.width() && height == window_.height() && !window_.columned();
  const float aspect = float(width) / float(height);
  const PixelBox whole{0, 0, width, height};
  GLuint target = 0;
  retained = retained && toWindow && !lensPass;
  if (!retained) {
    g.retainedValid = false;
    regions = {};
  }
  if (lensPass || !toWindow) {
    if (!g.scene.ensure(width, height)) return;
    target = g.scene.fbo;
  } else if (retained) {
    // The last frame stays in its own target: only the changed regions are drawn over it, then it is
    // copied into the window (whose buffer is undefined once presented).
    const bool kept = g.retained.fbo && g.retained.width == width && g.retained.height == height;
    if (!g.retained.ensure(width, height)) return;
    if (!kept || !g.retainedValid) regions = {};
    target = g.retained.fbo;
  }
  if (regions.empty()) regions = std::span<const PixelBox>(&whole, 1);

  // The triangles as drawn: cut finer for the baked lens, else the list's own.
  const std::vector<DrawVertex>* vertices = &list.vertices();
  const std::vector<uint32_t>* indices = &list.indices();
  if (bakedStrength > 0) {
    g.lensMesh.build(list);
    vertices = &g.lensMesh.vertices();
    indices = &g.lensMesh.indices();
  }
  auto rangeOf = [&](const DrawList::Batch& batch, size_t index, bool shape) {
    if (bakedStrength <= 0) return LensMesh::Range{batch.firstIndex, batch.indexCount};
    return shape ? g.lensMesh.shapeBatches()[index] : g.lensMesh.batches()[index];
  };

  // Other GL users (the constructor, a test) may have changed the program since the last frame.
  g.boundProgram = 0;
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices->size() * sizeof(DrawVertex)), vertices->data(),
               GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices->size() * sizeof(uint32_t)), indices->data(),
               GL_STREAM_DRAW);

  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Premultiplied alpha: the shaders output it, the textures are uploaded so.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

  // What an opaque picture over the whole screen hides (the home page's background under its video) is not
  // drawn: the last such batch of the lens passes and the batches after it are.
  size_t firstPass = 0;
  uint32_t firstBatch = 0;
  for (size_t p = 0; p < list.passes().size(); ++p) {
    const auto& pass = list.passes()[p];
    if (pass.overlay) continue;
    for (uint32_t b = pass.firstBatch; b < pass.firstBatch + pass.batchCount; ++b)
      if (g.hidesScreen(list, pass, list.batches()[b], stats_)) firstPass = p, firstBatch = b;
  }
  bool hidden = firstBatch > 0 || firstPass > 0;

  // Soft layers are drawn at half resolution, where nobody sees their pixels: plain gradients (a ramp
  // filtered up is the same ramp) where they lie over each other, so that the layer laid over costs less
  // than drawing them; on a screen of many pixels blob surfaces too.
  const bool softHalf = std::min(width, height) >= kSoftHalfFrom;
  auto soft = [softHalf](const DrawList::Batch& batch) {
    return (softHalf && batch.surface >= 0) || (batch.shading == Shading::Gradient && !batch.texture);
  };

  // The region being drawn, the lens strength the vertex shaders bend by in the pass being drawn, and
  // (for the pixel count) the scissor box, the pass's matrix and the size of the target drawn into.
  PixelBox region = whole;
  float passLens = 0;
  PixelBox box = whole;
  const Mat4* viewProjection = nullptr;
  int targetWidth = width, targetHeight = height;
  // The target the batches are drawn into now and its size: the frame's, or the half-resolution layer's
  // while soft batches are drawn there.
  GLuint frameFbo = target;
  int frameW = width, frameH = height;
  auto setLens = [&](GLint strength, GLint aspectAt) {
    glUniform1f(strength, passLens);
    glUniform1f(aspectAt, aspect);
  };
  auto countPixels = [&](LensMesh::Range range) {
    if (!countPixels_ || !viewProjection) return;
    for (uint32_t i = 0; i + 2 < range.indexCount; i += 3) {
      Vec2 tri[3];
      for (int k = 0; k < 3; ++k) {
        const DrawVertex& v = (*vertices)[(*indices)[range.firstIndex + i + uint32_t(k)]];
        const Vec3 p = viewProjection->transformPoint({v.x, v.y, v.z});
        tri[k] = fisheyeScreenPoint({p.x, p.y}, aspect, passLens);
      }
      stats_.pixelsShaded += coveredPixels(tri, box, targetWidth, targetHeight);
    }
  };
  // `ui`: with the UI shader's variant for the batch (a blob surface's own program is in use otherwise).
  auto drawBatch = [&](const DrawList::Batch& batch, LensMesh::Range range, bool shape = false,
                       bool ui = true) {
    if (ui && viewProjection) g.useUi(batch.shading, *viewProjection, passLens, aspect, programsFromCache_);
    glBindTexture(GL_TEXTURE_2D,
                  shape ? g.fieldTextureFor(batch.texture, stats_) : g.textureFor(batch.texture, stats_));
    glDrawElements(GL_TRIANGLES, GLsizei(range.indexCount), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(uintptr_t(range.firstIndex) * sizeof(uint32_t)));
    ++stats_.drawCalls;
    ++stats_.batches;
    stats_.triangles += range.indexCount / 3;
    countPixels(range);
  };
  // A blob surface: its shapes summed into the field (half the frame's resolution, within the surface's
  // bounds on screen and near the region), then the surface drawn from it into the frame.
  auto drawSurface = [&](const DrawList::Pass& pass, const DrawList::Batch& batch, size_t batchIndex) {
    const DrawList::Surface& surface = list.surfaces()[size_t(batch.surface)];
    const int fw = (frameW + 1) / 2, fh = (frameH + 1) / 2;
    if (!g.field.ensure(fw, fh, g.fieldFormat, true)) return;
    g.fieldFormat = g.field.format;
    const LensMesh::Range range = rangeOf(batch, batchIndex, false);
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (uint32_t i = 0; i < range.indexCount; ++i) {
      const DrawVertex& v = (*vertices)[(*indices)[range.firstIndex + i]];
      Vec3 p = pass.viewProjection.transformPoint({v.x, v.y, v.z});
      const Vec2 q = fisheyeScreenPoint({p.x, p.y}, aspect, passLens);
      minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
      minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
    }
    // Four pixels of margin keep the slope of the field (read two pixels away) right at the bounds. A
    // perspective pass is not bounded this simply: the whole frame then.
    int x0 = std::clamp(int(std::floor((minX + 1) / 2 * frameW)) - 4, 0, frameW);
    int y0 = std::clamp(int(std::floor((minY + 1) / 2 * frameH)) - 4, 0, frameH);
    int x1 = std::clamp(int(std::ceil((maxX + 1) / 2 * frameW)) + 4, 0, frameW);
    int y1 = std::clamp(int(std::ceil((maxY + 1) / 2 * frameH)) + 4, 0, frameH);
    const float* vp = pass.viewProjection.m;
    if (vp[3] != 0 || vp[7] != 0 || vp[11] != 0) x0 = 0, y0 = 0, x1 = frameW, y1 = frameH;
    PixelBox drawn = intersect({x0, y0, x1, y1}, region);
    if (batch.clip >= 0)
      drawn = intersect(
          drawn, clipPixels(pass.viewProjection, list.clips()[size_t(batch.clip)], frameW, frameH, passLens));
    if (drawn.empty()) return;
    // The surface reads the field up to two of its pixels (four of the frame's) around each of its own:
    // the field is summed a little beyond the pixels drawn.
    const PixelBox summed =
        intersect({x0, y0, x1, y1}, {drawn.x0 - 8, drawn.y0 - 8, drawn.x1 + 8, drawn.y1 + 8});
    // The field's pixels are two of the frame's across: its scissor rounded outwards.
    box = {summed.x0 / 2, summed.y0 / 2, (summed.x1 + 1) / 2, (summed.y1 + 1) / 2};
    scissor(box);
    glBindFramebuffer(GL_FRAMEBUFFER, g.field.fbo);
    glViewport(0, 0, fw, fh);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glBlendFunc(GL_ONE, GL_ONE);
    targetWidth = fw, targetHeight = fh;
    for (uint32_t b = surface.firstShapeBatch; b < surface.firstShapeBatch + surface.shapeBatchCount; ++b)
      drawBatch(list.shapeBatches()[b], rangeOf(list.shapeBatches()[b], b, true), true);
    targetWidth = frameW, targetHeight = frameH;
    glBindFramebuffer(GL_FRAMEBUFFER, frameFbo);
    glViewport(0, 0, frameW, frameH);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Pixels per unit of the pass, along its x axis.
    const float* m = pass.viewProjection.m;
    const float perUnit = std::hypot(m[0], m[1]) * float(frameW) / 2;
    const BlobStyle& style = surface.style;
    g.useProgram(g.blobProgram);
    glUniformMatrix4fv(g.blobViewProjection, 1, GL_FALSE, pass.viewProjection.m);
    setLens(g.blobLensStrength, g.blobLensAspect);
    glUniform2f(g.blobFrameSize, float(frameW), float(frameH));
    glUniform1f(g.blobThreshold, std::clamp(style.threshold, 0.001f, 16.0f));
    glUniform1f(g.blobSoftness, std::max(0.0f, style.softness * perUnit));
    glUniform1f(g.blobOutline, std::max(0.0f, style.outlineWidth * perUnit));
    const Color oc = style.outlineColor;
    glUniform4f(g.blobOutlineColor, oc.r, oc.g, oc.b, oc.a);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, g.field.texture);
    glActiveTexture(GL_TEXTURE0);
    // The field is summed over the layer's own bounds; the surface also keeps within its clip.
    box = drawn;
    scissor(box);
    drawBatch(batch, range, false, false);
  };
  auto drawOne = [&](const DrawList::Pass& pass, uint32_t b) {
    const auto& batch = list.batches()[b];
    box = applyClip(list, pass, batch.clip, frameW, frameH, passLens, region);
    if (box.empty()) return;
    if (batch.surface >= 0)
      drawSurface(pass, batch, b);
    else
      drawBatch(batch, rangeOf(batch, b, false));
  };
  // Batches [from, to) of a pass, soft all of them, drawn at half resolution into their own layer, then laid
  // over the frame (premultiplied over is associative: the same picture, only coarser).
  // The frame pixels batches [from, to) of a pass cover within the region (their bounding box), and how
  // many times over they cover that box.
  auto softExtent = [&](const DrawList::Pass& pass, uint32_t from, uint32_t to, double& overdraw) {
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    double area = 0;
    for (uint32_t b = from; b < to; ++b) {
      const LensMesh::Range range = rangeOf(list.batches()[b], b, false);
      for (uint32_t i = 0; i + 2 < range.indexCount; i += 3) {
        Vec2 tri[3];
        for (int k = 0; k < 3; ++k) {
          const DrawVertex& v = (*vertices)[(*indices)[range.firstIndex + i + uint32_t(k)]];
          const Vec3 p = pass.viewProjection.transformPoint({v.x, v.y, v.z});
          tri[k] = fisheyeScreenPoint({p.x, p.y}, aspect, passLens);
          minX = std::min(minX, tri[k].x), maxX = std::max(maxX, tri[k].x);
          minY = std::min(minY, tri[k].y), maxY = std::max(maxY, tri[k].y);
        }
        area += coveredPixels(tri, region, width, height);
      }
    }
    auto px = [](float ndc, int size, int margin) {
      return std::clamp(int(std::floor((std::clamp(ndc, -2.0f, 2.0f) + 1) / 2 * float(size))) + margin, 0,
                        size);
    };
    PixelBox box = intersect(
        {px(minX, width, -2), px(minY, height, -2), px(maxX, width, 3), px(maxY, height, 3)}, region);
    const float* vp = pass.viewProjection.m;
    if (vp[3] != 0 || vp[7] != 0 || vp[11] != 0) box = region;
    overdraw = box.empty() ? 0 : area / double(box.area());
    return box;
  };
  // Batches [from, to) of a pass, soft all of them, drawn at half resolution into their own layer within
  // `within` (frame pixels), then laid over the frame there.
  auto drawSoft = [&](const DrawList::Pass& pass, uint32_t from, uint32_t to, PixelBox within) {
    const int sw = (width + 1) / 2, sh = (height + 1) / 2;
    if (!g.layerTried) g.linkLayer(programsFromCache_);
    if (!g.layerProgram || !g.soft.ensure(sw, sh)) {
      for (uint32_t b = from; b < to; ++b) drawOne(pass, b);
      return;
    }
    // One layer pixel of margin around what is laid over: the filtering up reads the neighbours.
    const PixelBox frameRegion = region;
    const PixelBox layerRegion =
        intersect({within.x0 / 2 - 1, within.y0 / 2 - 1, (within.x1 + 1) / 2 + 1, (within.y1 + 1) / 2 + 1},
                  {0, 0, sw, sh});
    glBindFramebuffer(GL_FRAMEBUFFER, g.soft.fbo);
    glViewport(0, 0, sw, sh);
    scissor(layerRegion);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    frameFbo = g.soft.fbo, frameW = sw, frameH = sh, targetWidth = sw, targetHeight = sh;
    region = layerRegion;
    for (uint32_t b = from; b < to; ++b) drawOne(pass, b);
    frameFbo = target, frameW = width, frameH = height, targetWidth = width, targetHeight = height;
    region = frameRegion;
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, width, height);
    scissor(within);
    g.useProgram(g.layerProgram);
    glBindTexture(GL_TEXTURE_2D, g.soft.texture);
    glBindVertexArray(g.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(g.vao);
    ++stats_.drawCalls;
    if (countPixels_) stats_.pixelsShaded += double(within.area());
    scissor(region);
  };
  // The lens passes are drawn up to this batch of this pass (the still layers' end), when drawing those.
  size_t stopPass = list.passes().size();
  uint32_t stopBatch = 0;
  auto drawPasses = [&](bool overlay) {
    frameFbo = target;
    glBindVertexArray(g.vao);
    glEnable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    passLens = overlay ? 0 : bakedStrength;
    for (size_t p = 0; p < list.passes().size(); ++p) {
      const auto& pass = list.passes()[p];
      if (!overlay && p > stopPass) break;
      if (pass.overlay != overlay || (!overlay && p < firstPass)) continue;
      ++stats_.passes;
      viewProjection = &pass.viewProjection;
      ++g.uiStamp;
      const bool covered = !overlay && hidden && p == firstPass;
      if (pass.clearColor && !covered) {
        const Color c = *pass.clearColor;
        scissor(region);
        glClearColor(c.r, c.g, c.b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
      }
      const uint32_t end = !overlay && p == stopPass ? stopBatch : pass.firstBatch + pass.batchCount;
      for (uint32_t b = covered ? firstBatch : pass.firstBatch; b < end; ++b) {
        if (!soft(list.batches()[b])) {
          drawOne(pass, b);
          continue;
        }
        uint32_t to = b + 1;
        bool surfaces = list.batches()[b].surface >= 0;
        for (; to < end && soft(list.batches()[to]); ++to)
          surfaces = surfaces || list.batches()[to].surface >= 0;
        double overdraw = 0;
        const PixelBox within = softExtent(pass, b, to, overdraw);
        if (!within.empty() && (surfaces || overdraw >= kSoftOverdraw)) {
          drawSoft(pass, b, to, within);
        } else {
          for (uint32_t k = b; k < to; ++k) drawOne(pass, k);
        }
        b = to - 1;
      }
    }
    viewProjection = nullptr;
  };

  glEnable(GL_SCISSOR_TEST);
  // The lens passes' batches that have not changed for a while, from the first drawn, are drawn once into
  // a layer of their own and copied from it, as long as none of them changes.
  const LayerCut cut = steady && !lensPass ? stillLayersEnd(list, *steady, firstPass, hidden ? firstBatch : 0)
                                           : LayerCut{0, 0, false};
  bool fromLayers = false;
  if (cut.worth) {
    const bool kept = g.layersValid && g.layers.width == width && g.layers.height == height &&
                      g.layersCut.pass == cut.pass && g.layersCut.batch == cut.batch;
    if (!kept && g.layers.ensure(width, height)) {
      // Drawn whole, as the frame would be up to the cut.
      const GLuint frameTarget = target;
      target = g.layers.fbo;
      glBindFramebuffer(GL_FRAMEBUFFER, target);
      region = whole;
      scissor(region);
      if (!hidden) {
        const Color bg = list.background;
        glClearColor(bg.r, bg.g, bg.b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
      }
      stopPass = cut.pass, stopBatch = cut.batch;
      drawPasses(false);
      stopPass = list.passes().size(), stopBatch = 0;
      target = frameTarget;
      glBindFramebuffer(GL_FRAMEBUFFER, target);
      g.layersValid = true;
      g.layersCut = cut;
      g.layersHold.assign(list.batches().size(), 0);
      for (size_t p = firstPass; p < list.passes().size() && p <= cut.pass; ++p) {
        const auto& pass = list.passes()[p];
        if (pass.overlay) continue;
        const uint32_t from = hidden && p == firstPass ? firstBatch : pass.firstBatch;
        const uint32_t to = p == cut.pass ? cut.batch : pass.firstBatch + pass.batchCount;
        for (uint32_t b = from; b < to; ++b) g.layersHold[b] = 1;
      }
    }
    fromLayers = g.layersValid && g.layersCut.pass == cut.pass && g.layersCut.batch == cut.batch;
  }
  if (!fromLayers) {
    g.layersValid = false;
    g.layers.release();
  } else {
    // What follows starts at the cut, over the layers' copy.
    firstPass = cut.pass;
    firstBatch = cut.batch;
    hidden = true;
  }
  for (const PixelBox& r : regions) {
    region = r;
    scissor(region);
    if (fromLayers) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, g.layers.fbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
      glBlitFramebuffer(region.x0, region.y0, region.x1, region.y1, region.x0, region.y0, region.x1,
                        region.y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      glBindFramebuffer(GL_FRAMEBUFFER, target);
      stats_.pixelsCopied += double(region.area());
    } else if (!hidden) {
      const Color bg = list.background;
      glClearColor(bg.r, bg.g, bg.b, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    drawPasses(false);
    if (lensPass) {
      // The lens over the frame, into the window (or the post target off the window's size).
      target = 0;
      if (!toWindow) {
        if (!g.post.ensure(width, height)) return;
        target = g.post.fbo;
      }
      const FisheyeParams f = fisheyeParams(list.distortion);
      glBindFramebuffer(GL_FRAMEBUFFER, target);
      glDisable(GL_SCISSOR_TEST);
      glDisable(GL_BLEND);
      g.useProgram(g.fisheyeProgram);
      glUniform1f(g.fisheyeStrength, f.strength);
      glUniform1f(g.fisheyeSoftness, f.softness);
      glUniform1f(g.fisheyeAspect, aspect);
      glBindTexture(GL_TEXTURE_2D, g.scene.texture);
      glBindVertexArray(g.emptyVao);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      glEnable(GL_SCISSOR_TEST);
      ++stats_.drawCalls;
      stats_.pixelsShaded += double(width) * double(height);
    }
    drawPasses(true);
  }
  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
  g.finishedValid = true;
  g.retainedValid = retained;
  drawnAtPresent_ = window_.presentCount();
  g.finishedFbo = target;
  g.finishedWidth = width;
  g.finishedHeight = height;

  if (target != 0) {
    // Onto the window's own surface, scaled to the drawable's size; a column into its place, the page's
    // background at its sides.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const PixelRect c = window_.column();
    if (window_.columned()) {
      // Each side takes the mean colour of the page's own edge beside it.
      glEnable(GL_SCISSOR_TEST);
      const int dh = window_.drawableHeight();
      const int sides[2][2] = {{0, c.x}, {c.x + c.width, window_.drawableWidth() - c.x - c.width}};
      for (int side = 0; side < 2; ++side) {
        const Color mean = edgeColor(side == 0 ? 0 : width - 1, height);
        g.finishedSides[side] = mean;
        glScissor(sides[side][0], 0, std::max(0, sides[side][1]), dh);
        glClearColor(mean.r, mean.g, mean.b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
      }
      glDisable(GL_SCISSOR_TEST);
    }
    // GL rows go bottom-up: the column's place measured from the drawable's bottom.
    const int y0 = window_.drawableHeight() - c.y - c.height;
    glBlitFramebuffer(0, 0, width, height, c.x, y0, c.x + c.width, y0 + c.height, GL_COLOR_BUFFER_BIT,
                      width == c.width && height == c.height ? GL_NEAREST : GL_LINEAR);
    stats_.pixelsCopied += double(c.width) * double(c.height);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
    if (std::find(g.reportedErrors.begin(), g.reportedErrors.end(), e) != g.reportedErrors.end()) continue;
    g.reportedErrors.push_back(e);
    log::error("render: GL error 0x", std::hex, e, std::dec, " while drawing a frame");
  }
}

void Renderer::finishFrame() {
  if (!ok()) return;
  window_.makeCurrent();
  glFinish();
}

image::Image Renderer::readFrame() const {
  image::Image out;
  const Gpu& g = *gpu_;
  if (!g.finishedValid || g.context.expired()) return out;
  window_.makeCurrent();
  const int w = g.finishedWidth, h = g.finishedHeight;
  std::vector<uint8_t> raw(size_t(w) * size_t(h) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, g.finishedFbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL rows go bottom-up; images keep the top row first.
  out.width = w;
  out.height = h;
  out.rgba.resize(raw.size());
  const size_t row = size_t(w) * 4;
  const PixelRect c = window_.column();
  if (window_.columned() && w == c.width && h == c.height) {
    // The whole window as shown: the column in its place, the page's background at its sides.
    const int dw = window_.drawableWidth(), dh = window_.drawableHeight();
    out.width = dw;
    out.height = dh;
    out.rgba.resize(size_t(dw) * size_t(dh) * 4);
    for (int side = 0; side < 2; ++side) {
      const Color bg = g.finishedSides[side];
      const uint8_t fill[4] = {uint8_t(std::lround(std::clamp(bg.r, 0.0f, 1.0f) * 255)),
                               uint8_t(std::lround(std::clamp(bg.g, 0.0f, 1.0f) * 255)),
                               uint8_t(std::lround(std::clamp(bg.b, 0.0f, 1.0f) * 255)), 255};
      const int x0 = side == 0 ? 0 : c.x + c.width, x1 = side == 0 ? c.x : dw;
      for (int y = 0; y < dh; ++y)
        for (int x = x0; x < x1; ++x)
          std::memcpy(out.rgba.data() + (size_t(y) * size_t(dw) + size_t(x)) * 4, fill, 4);
    }
    for (int y = 0; y < h; ++y)
      std::memcpy(out.rgba.data() + (size_t(c.y + y) * size_t(dw) + size_t(c.x)) * 4,
                  raw.data() + size_t(h - 1 - y) * row, row);
    return out;
  }
  for (int y = 0; y < h; ++y)
    std::memcpy(out.rgba.data() + size_t(y) * row, raw.data() + size_t(h - 1 - y) * row, row);
  return out;
}

bool Renderer::holdsCurrentFrame() const {
  const Gpu& g = *gpu_;
  // The window's own back buffer is undefined once it was shown; an off-screen target keeps its picture.
  const bool held = g.finishedValid && (g.finishedFbo != 0 || window_.presentCount() == drawnAtPresent_);
  if (!held) return false;
  const Engine* engine = engine_ ? engine_ : Engine::current();
  // Drawing on demand, the frames in between were not drawn at all.
  return !onDemand_ || !engine || drawnAtFrame_ == engine->frameCount();
}

bool Renderer::screenshot(const std::string& path) {
  // A screenshot goes into a folder that is there: a mistyped path is a failure, not a new folder.
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    log::error("render: no folder ", folder.string(), " for the screenshot ", path);
    return false;
  }
  if (ok() && !holdsCurrentFrame()) {
    Engine* engine = engine_ ? engine_ : Engine::current();
    collect(engine);
    render(list_);
    memory_.remember(list_, window_.width(), window_.height());
    drawnAtFrame_ = engine ? engine->frameCount() : 0;
  }
  image::Image frame = readFrame();
  if (frame.rgba.empty()) {
    log::error("render: no frame drawn yet for the screenshot ", path);
    return false;
  }
  if (!image::writePngFile(path, frame.width, frame.height, frame.rgba)) return false;
  log::info("render: screenshot ", path, " (", frame.width, "x", frame.height, ")");
  return true;
}

}  // namespace sw::render
