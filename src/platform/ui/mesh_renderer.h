// Meshes in world space: vertices, texture coordinates, triangles and normals, drawn with a material.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/component.h"
#include "platform/ui/material.h"

namespace sw::ui {

struct Mesh {
  std::vector<Vec3> vertices;
  std::vector<Vec2> uv;
  std::vector<Vec3> normals;
  // Three vertex indices per triangle.
  std::vector<uint32_t> triangles;
  // Grows with every change, so the renderer knows to upload again.
  uint64_t version = 0;
  void markChanged() { ++version; }
  // Whether the triangles only name existing vertices and the optional arrays match the vertices.
  bool valid() const;
};
using MeshPtr = std::shared_ptr<Mesh>;

class MeshRenderer : public Behaviour<MeshRenderer> {
 public:
  SW_COMPONENT(MeshRenderer)
  MeshPtr mesh;
  MaterialPtr material;
  int sortingOrder = 0;
  int layer = 0;
  void visitFields(FieldVisitor& v) override;
  // The mesh's size and the material's colour.
  void describe(FieldSink& out) const override;
};

}  // namespace sw::ui
