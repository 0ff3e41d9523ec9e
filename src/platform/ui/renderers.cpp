/*
 * Holds the field lists and state output of the sprite renderer, mesh renderer and camera, the
 * consistency check of a mesh, and the camera's mapping from world to screen. worldToScreen()
 * shares viewMatrix() with drawing code but works out the projection itself, so a change to
 * projectionMatrix() has to be matched there.
 */
#include <algorithm>
#include <cmath>

#include "platform/engine/node.h"
#include "platform/ui/camera.h"
#include "platform/ui/mesh_renderer.h"
#include "platform/ui/sprite_renderer.h"

namespace sw::ui {

void SpriteRenderer::visitFields(FieldVisitor& v) {
  v.field("color", color);
  v.field("flipX", flipX);
  v.field("flipY", flipY);
  v.field("sortingOrder", sortingOrder);
  v.field("layer", layer);
}

void SpriteRenderer::describe(FieldSink& out) const {
  out.field("sprite", sprite ? std::string_view(sprite->name) : std::string_view());
}

// Missing uv or normals are fine, but when present they need one entry per vertex. The index test
// keeps triangles from pointing past the vertex list.
bool Mesh::valid() const {
  if (triangles.size() % 3 != 0) return false;
  if (!uv.empty() && uv.size() != vertices.size()) return false;
  if (!normals.empty() && normals.size() != vertices.size()) return false;
  return std::all_of(triangles.begin(), triangles.end(), [&](uint32_t i) { return i < vertices.size(); });
}

void MeshRenderer::visitFields(FieldVisitor& v) {
  v.field("sortingOrder", sortingOrder);
  v.field("layer", layer);
}

void MeshRenderer::describe(FieldSink& out) const {
  out.field("vertices", int64_t(mesh ? mesh->vertices.size() : 0));
  out.field("triangles", int64_t(mesh ? mesh->triangles.size() / 3 : 0));
  if (material) out.field("materialColor", material->color);
}

void Camera::setDistortion(float amount) {
  // NaN compares false with both limits, so clamp would let it through.
  if (std::isnan(amount)) return;
  distortion_ = std::clamp(amount, 0.0f, 1.0f);
}

Mat4 Camera::viewMatrix() const {
  // The camera looks along +z of its node, into the screen; the view flips z to the usual -z forward
  // that the projection matrices expect.
  Vec3 t;
  Quat r;
  Vec3 s;
  node().worldMatrix().decompose(t, r, s);
  // The node's scale is left out, so scaling a camera or its parents doesn't resize the picture.
  return Mat4::scaling({1, 1, -1}) * Mat4::trs(t, r, {1, 1, 1}).inverse();
}

Mat4 Camera::projectionMatrix(float aspect) const {
  if (orthographic) {
    // Half the visible height: a size of 5 at aspect 2 shows 10 units by 20 across.
    float h = orthographicSize;
    return Mat4::ortho(-h * aspect, h * aspect, -h, h, nearClip, farClip);
  }
  return Mat4::perspective(fieldOfView, aspect, nearClip, farClip);
}

Vec2 Camera::worldToScreen(Vec3 world, Vec2 screen) const {
  Vec3 v = viewMatrix().transformPoint(world);
  float aspect = screen.y > 0 ? screen.x / screen.y : 1;
  float nx, ny;
  if (orthographic) {
    nx = v.x / (orthographicSize * aspect);
    ny = v.y / orthographicSize;
  } else {
    float f = 1.0f / std::tan(fieldOfView * kDegToRad / 2);
    // Keeps a point in the camera's own plane from dividing by zero.
    float z = -v.z != 0 ? -v.z : 1e-6f;
    nx = v.x * f / aspect / z;
    ny = v.y * f / z;
  }
  // Maps -1..1 to pixels and turns y downwards: on an 800 by 600 screen, (0, 0) becomes (400, 300)
  // and ny = 1 becomes y = 0.
  return {(nx + 1) / 2 * screen.x, (1 - ny) / 2 * screen.y};
}

void Camera::visitFields(FieldVisitor& v) {
  v.field("orthographic", orthographic);
  v.field("orthographicSize", orthographicSize);
  v.field("fieldOfView", fieldOfView);
  v.field("nearClip", nearClip);
  v.field("farClip", farClip);
  v.field("depth", depth);
  v.field("clearColor", clearColor);
  v.field("clear", clear);
  v.field("distortionEnabled", distortionEnabled);
}

void Camera::describe(FieldSink& out) const {
  out.field("distortion", distortion_);
  out.field("cullingMask", int64_t(cullingMask));
}

}  // namespace sw::ui
