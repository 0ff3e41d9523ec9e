/*
 * Creates materials, substituting one shared default shader, built on first use, when the caller
 * passes none.
 */
#include "platform/ui/material.h"

namespace sw::ui {

ShaderPtr defaultShader() {
  static const ShaderPtr shader = std::make_shared<Shader>(Shader{"UI/Default"});
  return shader;
}

std::shared_ptr<Material> Material::create(ShaderPtr shader) {
  auto m = std::make_shared<Material>();
  m->shader = shader ? std::move(shader) : defaultShader();
  return m;
}

}  // namespace sw::ui
