#pragma once

// The GL programs of the immediate context: one per vertex/pixel shader pair, linked on first use and
// deleted when either shader dies. Linking binds the pair's uniform blocks and texture units to the
// registers their descriptions name, and notes what the rest of the context must know of the program.

#include "platform/gpu/gl/gl_shared.h"

#include <vector>

namespace vemra::gpu::gl {

class ProgramCache {
 public:
  struct Program {
    uint64_t vertex_shader, pixel_shader;
    GLuint name;  // 0 when linking failed
    // Held-back draws number their vertices and primitives differently from the caller's draws.
    bool reads_draw_numbering;
  };

  // The program of this pair, linked when it is first asked for. Linking leaves `in_use` the program
  // GL uses.
  Program FindOrLink(const GlVertexShader& vs, const GlPixelShader& ps, GLuint in_use);
  // Deletes the programs that use the shader; true when `in_use` was one of them.
  bool ForgetShader(uint64_t shader, GLuint in_use);
  void DeleteAll();

  // The largest uniform block of any program linked so far: constant buffers keep at least this much
  // GL storage, so that every block a linked program declares is backed.
  uint32_t LargestUniformBlock() const { return largest_uniform_block_; }

 private:
  std::vector<Program> programs_;
  uint32_t largest_uniform_block_ = 0;
};

}  // namespace vemra::gpu::gl
