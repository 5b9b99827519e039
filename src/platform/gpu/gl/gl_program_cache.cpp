// Linking and forgetting the programs of shader pairs (see gl_program_cache.h).

#include "platform/gpu/gl/gl_program_cache.h"

#include <algorithm>
#include <cstdio>

namespace vemra::gpu::gl {

namespace {

// Binds the uniform blocks of one stage; a block the vertex stage already bound keeps its binding.
void BindBlocks(GLuint program, const std::vector<ShaderSlot>& blocks, uint32_t first_binding,
                const std::vector<ShaderSlot>& vs_blocks) {
  for (const auto& block : blocks) {
    if (first_binding != 0) {
      bool taken = false;
      for (const auto& v : vs_blocks) taken |= v.name == block.name;
      if (taken) continue;
    }
    const GLuint index = glGetUniformBlockIndex(program, block.name.c_str());
    if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, first_binding + block.slot);
  }
}

}  // namespace

ProgramCache::Program ProgramCache::FindOrLink(const GlVertexShader& vs, const GlPixelShader& ps,
                                               GLuint in_use) {
  for (const auto& p : programs_)
    if (p.vertex_shader == vs.id && p.pixel_shader == ps.id) return p;
  GLuint program = glCreateProgram();
  glAttachShader(program, vs.name);
  glAttachShader(program, ps.name);
  const auto& inputs = vs.Desc().inputs;
  for (size_t i = 0; i < inputs.size(); ++i)
    glBindAttribLocation(program, GLuint(i), inputs[i].variable.c_str());
  glLinkProgram(program);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    std::fprintf(stderr, "gpu: shader pair does not link: %s\n", log);
    glDeleteProgram(program);
    program = 0;
  } else {
    const auto& vs_blocks = vs.Desc().constant_buffers;
    BindBlocks(program, vs_blocks, 0, vs_blocks);
    BindBlocks(program, ps.Desc().constant_buffers, kMaxConstantBuffers, vs_blocks);
    GLint blocks = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    for (GLint i = 0; i < blocks; ++i) {
      GLint bytes = 0;
      glGetActiveUniformBlockiv(program, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &bytes);
      largest_uniform_block_ = std::max(largest_uniform_block_, uint32_t(bytes));
    }
    glUseProgram(program);
    for (const auto& t : ps.Desc().textures) {
      const GLint location = glGetUniformLocation(program, t.name.c_str());
      if (location >= 0) glUniform1i(location, GLint(t.slot));
    }
    glUseProgram(in_use);
  }
  const bool reads_draw_numbering = vs.Desc().source.find("gl_VertexID") != std::string::npos ||
                                    ps.Desc().source.find("gl_PrimitiveID") != std::string::npos;
  programs_.push_back({vs.id, ps.id, program, reads_draw_numbering});
  return programs_.back();
}

bool ProgramCache::ForgetShader(uint64_t shader, GLuint in_use) {
  bool was_in_use = false;
  std::erase_if(programs_, [&](const Program& p) {
    if (p.vertex_shader != shader && p.pixel_shader != shader) return false;
    if (p.name == in_use) was_in_use = true;
    glDeleteProgram(p.name);
    return true;
  });
  return was_in_use;
}

void ProgramCache::DeleteAll() {
  for (const Program& p : programs_) glDeleteProgram(p.name);
  programs_.clear();
}

}  // namespace vemra::gpu::gl
