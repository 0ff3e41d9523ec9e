// Materials and shaders of drawn things: a shader by name, a colour and a main texture.
#pragma once
#include <memory>
#include <string>

#include "platform/engine/math.h"
#include "platform/engine/texture.h"

namespace sw::ui {

// A shader as the scene names it; the renderer maps the name to its program.
struct Shader {
  std::string name;
};
using ShaderPtr = std::shared_ptr<const Shader>;

// The shader of UI images and sprites when nothing else is set.
ShaderPtr defaultShader();

struct Material {
  ShaderPtr shader = defaultShader();
  // Multiplies the colour of everything drawn with this material.
  Color color = Color::white();
  TexturePtr mainTexture;

  // A fresh material of that shader: white, no texture.
  static std::shared_ptr<Material> create(ShaderPtr shader);
};
using MaterialPtr = std::shared_ptr<Material>;

}  // namespace sw::ui
