// Linking and forgetting the programs of shader pairs (see gl_program_cache.h).

#include "platform/gpu/gl/gl_program_cache.h"

#include <algorithm>
#include <cstdio>

namespace vemra::gpu::gl {

namespace {

// Binds the uniform blocks of one stage; a block the vertex stage already bound keeps its binding.
void BindBlocks(GLuint program, const std::vector<ShaderSlot>& blocks, uint32_t firstBinding,
                const std::vector<ShaderSlot>& vsBlocks) {
  for (const auto& block : blocks) {
    if (firstBinding != 0) {
      bool taken = false;
      for (const auto& v : vsBlocks) taken |= v.name == block.name;
      if (taken) continue;
    }
    const GLuint index = glGetUniformBlockIndex(program, block.name.c_str());
    if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, firstBinding + block.slot);
  }
}

}  // namespace

ProgramCache::Program ProgramCache::FindOrLink(const GlVertexShader& vs, const GlPixelShader& ps,
                                               GLuint inUse) {
  for (const auto& p : programs_)
    if (p.vertexShader == vs.id && p.pixelShader == ps.id) return p;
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
    const auto& vsBlocks = vs.Desc().constantBuffers;
    BindBlocks(program, vsBlocks, 0, vsBlocks);
    BindBlocks(program, ps.Desc().constantBuffers, kMaxConstantBuffers, vsBlocks);
    GLint blocks = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    for (GLint i = 0; i < blocks; ++i) {
      GLint bytes = 0;
      glGetActiveUniformBlockiv(program, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &bytes);
      largestUniformBlock_ = std::max(largestUniformBlock_, uint32_t(bytes));
    }
    glUseProgram(program);
    for (const auto& t : ps.Desc().textures) {
      const GLint location = glGetUniformLocation(program, t.name.c_str());
      if (location >= 0) glUniform1i(location, GLint(t.slot));
    }
    glUseProgram(inUse);
  }
  const bool readsDrawNumbering = vs.Desc().source.find("gl_VertexID") != std::string::npos ||
                                  ps.Desc().source.find("gl_PrimitiveID") != std::string::npos;
  programs_.push_back({vs.id, ps.id, program, readsDrawNumbering});
  return programs_.back();
}

bool ProgramCache::ForgetShader(uint64_t shader, GLuint inUse) {
  bool wasInUse = false;
  std::erase_if(programs_, [&](const Program& p) {
    if (p.vertexShader != shader && p.pixelShader != shader) return false;
    if (p.name == inUse) wasInUse = true;
    glDeleteProgram(p.name);
    return true;
  });
  return wasInUse;
}

void ProgramCache::DeleteAll() {
  for (const Program& p : programs_) glDeleteProgram(p.name);
  programs_.clear();
}

}  // namespace vemra::gpu::gl
