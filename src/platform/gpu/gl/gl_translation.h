#pragma once

// How the layer's Direct3D-shaped enums and formats map to GL: one function per table, each a plain
// switch, so that what a value becomes is read in one place.

#include "platform/gpu/gpu_types.h"

#include <epoxy/gl.h>

namespace vemra::gpu::gl {

// How one Format travels to and from GL.
struct GlFormat {
  GLenum internalFormat = 0;
  GLenum format = 0;  // pixel transfer format (0 for compressed uploads)
  GLenum type = 0;
  bool compressed = false;
  bool decoded = false;  // block-compressed, stored as RGBA8 after CPU decoding
};
// As a texture; internalFormat 0 when GL has no equivalent.
GlFormat LookUpFormat(Format format, bool s3tcAvailable);

// How a vertex element format reaches a shader input.
struct AttributeFormat {
  GLint size;
  GLenum type;
  GLboolean normalized;
  bool integer;
};
AttributeFormat GlAttributeFormat(Format format);

GLenum GlBlendFactor(Blend blend);
GLenum GlBlendOp(BlendOp op);
GLenum GlStencilOp(StencilOp op);
GLenum GlCompareFunc(ComparisonFunc func);
GLenum GlAddressMode(AddressMode mode);
// GL_NONE for PrimitiveTopology::Undefined.
GLenum GlPrimitiveMode(PrimitiveTopology topology);

}  // namespace vemra::gpu::gl
