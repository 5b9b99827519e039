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
    // The pixel shader reads where its fragment lies in the framebuffer, which the window counts from the
    // bottom row: such draws go into the back buffer's texture, never straight into the window.
    bool readsWindowPosition;
    // The variant that reads vertex constant buffer 0 as an array of blocks, one per held-back draw
    // (see DrawBatch); made on first use, 0 when the vertex shader has no such form.
    GLuint batched = 0;
    bool batchedTried = false;
    uint32_t blockStride = 0;  // bytes between blocks in the array
    uint32_t maxBlocks = 0;
    // The pair with the vertex shader's clip-space form (VertexShaderDesc::clipSpaceForm), for draws
    // the CPU transformed; made on first use, 0 when there is none.
    GLuint clipSpace = 0;
    bool clipSpaceTried = false;
    // The clip-space variant sampling its one texture from the unit each vertex names (see
    // FindOrLinkTextureUnits); 0 when there is none.
    GLuint textureUnits = 0;
    bool textureUnitsTried = false;
  };

  // Texture-unit variants sample from kBatchTextureUnits units from kBatchTextureBase on (past the
  // texture registers and the scratch unit), chosen per vertex by the float attribute
  // kTextureIndexAttribute, at the location after the clip-space form's.
  static constexpr uint32_t kBatchTextureUnits = 8;
  static constexpr uint32_t kBatchTextureBase = kMaxShaderResources + 1;
  static constexpr const char* kTextureIndexAttribute = "vemra_texture_index";

  // The attribute that carries each vertex's block index in a batched program.
  static constexpr const char* kBatchIndexAttribute = "vemra_batch_index";

  // The program of this pair, linked when it is first asked for. Linking leaves `inUse` the program
  // GL uses.
  Program FindOrLink(const GlVertexShader& vs, const GlPixelShader& ps, GLuint inUse);
  // The pair's batched variant, linked when first asked for (the pair itself must be linked); null when
  // the pair has none: its vertex shader does not read exactly one constant buffer, at register 0, in
  // the form `layout(...) uniform Name { members };`. Leaves `inUse` the program GL uses.
  const Program* FindOrLinkBatched(const GlVertexShader& vs, const GlPixelShader& ps, bool wrapClip,
                                   GLuint inUse);
  // The pair's clip-space variant, linked when first asked for (the pair itself must be linked): the
  // vertex shader's inputs keep their locations, kClipPositionInput and kCopiedConstantsInput follow
  // them. 0 when the vertex shader has no clip-space form or it does not link. Leaves `inUse` the
  // program GL uses.
  GLuint FindOrLinkClipSpace(const GlVertexShader& vs, const GlPixelShader& ps, bool wrapClip, GLuint inUse);
  // The pair's clip-space variant whose pixel shader samples its one texture (register 0, used only as
  // `texture(name, ...)`) from the batch unit the vertex names, so that draws with different textures
  // can be held back together. 0 when the pair has no such form. Leaves `inUse` the program GL uses.
  GLuint FindOrLinkTextureUnits(const GlVertexShader& vs, const GlPixelShader& ps, bool wrapClip,
                                GLuint inUse);
  // Deletes the programs that use the shader; true when `inUse` was one of them.
  bool ForgetShader(uint64_t shader, GLuint inUse);
  void DeleteAll();

  // The largest uniform block of any program linked so far: constant buffers keep at least this much
  // GL storage, so that every block a linked program declares is backed.
  uint32_t LargestUniformBlock() const { return largestUniformBlock_; }

 private:
  // The pair's entry when the pair itself linked.
  Program* FindLinked(const GlVertexShader& vs, const GlPixelShader& ps);

  std::vector<Program> programs_;
  uint32_t largestUniformBlock_ = 0;
};

}  // namespace vemra::gpu::gl
