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
    uint64_t vertexShader, pixelShader;
    GLuint name;  // 0 when linking failed
    // Held-back draws number their vertices and primitives differently from the caller's draws.
    bool readsDrawNumbering;
  };

  // The program of this pair, linked when it is first asked for. Linking leaves `inUse` the program
  // GL uses.
  Program FindOrLink(const GlVertexShader& vs, const GlPixelShader& ps, GLuint inUse);
  // Deletes the programs that use the shader; true when `inUse` was one of them.
  bool ForgetShader(uint64_t shader, GLuint inUse);
  void DeleteAll();

  // The largest uniform block of any program linked so far: constant buffers keep at least this much
  // GL storage, so that every block a linked program declares is backed.
  uint32_t LargestUniformBlock() const { return largestUniformBlock_; }

 private:
  std::vector<Program> programs_;
  uint32_t largestUniformBlock_ = 0;
};

}  // namespace vemra::gpu::gl
