#version 300 es
// Every 2D element and mesh: position in the camera pass, texture coordinate, colour, fill data.
uniform mat4 uViewProjection;
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
// x, y: position across the quad (0..1); z: fill amount; w: shading mode.
layout(location = 3) in vec4 aFill;
out vec2 vUv;
out vec4 vColor;
out vec4 vFill;

void main() {
  vUv = aUv;
  vColor = aColor;
  vFill = aFill;
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
