#include "platform/gpu/gl/gl_window_probe.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace vemra::gpu::gl {

namespace {

constexpr const char* kVertexSource = R"(#version 330 core
in vec2 position;
in vec4 color;
out vec4 v;
void main() {
  gl_Position = vec4(position, 0.5, 1.0);
  v = color;
}
)";

// Premultiplied output, as effect and sprite shaders give it for their blends.
constexpr const char* kPixelSource = R"(#version 330 core
in vec4 v;
out vec4 target;
void main() {
  vec4 c = v;
  c.rgb = c.rgb * c.a;
  target = c;
}
)";

GLuint Compile(GLenum stage, const char* source) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

}  // namespace

bool WindowShadesLikeTextures(int width, int height) {
  const GLsizei side = std::min({8, width, height});
  if (side <= 0) return false;
  const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexSource);
  const GLuint pixel = Compile(GL_FRAGMENT_SHADER, kPixelSource);
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, pixel);
  glBindAttribLocation(program, 0, "position");
  glBindAttribLocation(program, 1, "color");
  glLinkProgram(program);
  glDeleteShader(vertex);
  glDeleteShader(pixel);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);

  GLuint vao = 0, buffer = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  // The whole viewport as two triangles, as an indexed quad lists them: the rasteriser takes them for
  // one rectangle (a strip it does not).
  const float corners[6][6] = {{-1, 1, 1.0f, 0.2f, 0.6f, 0.5f},  {1, 1, 1.0f, 0.2f, 0.6f, 0.5f},
                               {-1, -1, 1.0f, 0.2f, 0.6f, 0.5f}, {1, 1, 1.0f, 0.2f, 0.6f, 0.5f},
                               {1, -1, 1.0f, 0.2f, 0.6f, 0.5f},  {-1, -1, 1.0f, 0.2f, 0.6f, 0.5f}};
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof corners[0], nullptr);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof corners[0], reinterpret_cast<const void*>(8));
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, side, side);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  uint8_t texel[4] = {};
  if (linked) {
    glUseProgram(program);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glReadPixels(side / 2, side / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  }
  glUseProgram(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindVertexArray(0);
  glDeleteBuffers(1, &buffer);
  glDeleteVertexArrays(1, &vao);
  glDeleteProgram(program);
  // (0.5, 0.1, 0.3, 0.5); the fault gives (1, 0.04, 0.36).
  const int expected[4] = {128, 26, 77, 128};
  for (int i = 0; i < 4; ++i)
    if (std::abs(int(texel[i]) - expected[i]) > 2) return false;
  return true;
}

}  // namespace vemra::gpu::gl
