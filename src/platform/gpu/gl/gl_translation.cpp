// The translation tables of the GL backend (see gl_translation.h).

#include "platform/gpu/gl/gl_translation.h"

namespace vemra::gpu::gl {

GlFormat LookUpFormat(Format format, bool s3tcAvailable) {
  auto compressed = [&](GLenum internal) {
    return s3tcAvailable ? GlFormat{internal, 0, 0, true, false}
                         : GlFormat{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false, true};
  };
  switch (format) {
    case Format::R8G8B8A8_UNorm: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case Format::B8G8R8A8_UNorm: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    case Format::B5G5R5A1_UNorm: return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case Format::R16G16B16A16_Float: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
    case Format::R32_Float: return {GL_R32F, GL_RED, GL_FLOAT};
    case Format::R32G32B32A32_Float: return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
    case Format::D24_UNorm_S8_UInt: return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
    case Format::BC1_UNorm: return compressed(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);
    case Format::BC2_UNorm: return compressed(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT);
    case Format::BC3_UNorm: return compressed(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    default: return {};
  }
}

AttributeFormat GlAttributeFormat(Format format) {
  switch (format) {
    case Format::R32_Float: return {1, GL_FLOAT, GL_FALSE, false};
    case Format::R32G32_Float: return {2, GL_FLOAT, GL_FALSE, false};
    case Format::R32G32B32_Float: return {3, GL_FLOAT, GL_FALSE, false};
    case Format::R32G32B32A32_Float: return {4, GL_FLOAT, GL_FALSE, false};
    case Format::R8G8B8A8_UNorm: return {4, GL_UNSIGNED_BYTE, GL_TRUE, false};
    case Format::B8G8R8A8_UNorm: return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, false};
    case Format::R8G8B8A8_UInt: return {4, GL_UNSIGNED_BYTE, GL_FALSE, true};
    default: return {4, GL_FLOAT, GL_FALSE, false};
  }
}

GLenum GlBlendFactor(Blend blend) {
  switch (blend) {
    case Blend::Zero: return GL_ZERO;
    case Blend::One: return GL_ONE;
    case Blend::SrcColor: return GL_SRC_COLOR;
    case Blend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha: return GL_DST_ALPHA;
    case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor: return GL_DST_COLOR;
    case Blend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    case Blend::BlendFactor: return GL_CONSTANT_COLOR;
    case Blend::InvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
  }
  return GL_ONE;
}

GLenum GlBlendOp(BlendOp op) {
  switch (op) {
    case BlendOp::Add: return GL_FUNC_ADD;
    case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
    case BlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::Min: return GL_MIN;
    case BlendOp::Max: return GL_MAX;
  }
  return GL_FUNC_ADD;
}

GLenum GlStencilOp(StencilOp op) {
  switch (op) {
    case StencilOp::Keep: return GL_KEEP;
    case StencilOp::Zero: return GL_ZERO;
    case StencilOp::Replace: return GL_REPLACE;
    case StencilOp::IncrSat: return GL_INCR;
    case StencilOp::DecrSat: return GL_DECR;
    case StencilOp::Invert: return GL_INVERT;
    case StencilOp::Incr: return GL_INCR_WRAP;
    case StencilOp::Decr: return GL_DECR_WRAP;
  }
  return GL_KEEP;
}

GLenum GlCompareFunc(ComparisonFunc func) {
  switch (func) {
    case ComparisonFunc::Never: return GL_NEVER;
    case ComparisonFunc::Less: return GL_LESS;
    case ComparisonFunc::Equal: return GL_EQUAL;
    case ComparisonFunc::LessEqual: return GL_LEQUAL;
    case ComparisonFunc::Greater: return GL_GREATER;
    case ComparisonFunc::NotEqual: return GL_NOTEQUAL;
    case ComparisonFunc::GreaterEqual: return GL_GEQUAL;
    case ComparisonFunc::Always: return GL_ALWAYS;
  }
  return GL_ALWAYS;
}

GLenum GlAddressMode(AddressMode mode) {
  switch (mode) {
    case AddressMode::Wrap: return GL_REPEAT;
    case AddressMode::Mirror: return GL_MIRRORED_REPEAT;
    case AddressMode::Clamp: return GL_CLAMP_TO_EDGE;
    case AddressMode::Border: return GL_CLAMP_TO_BORDER;
  }
  return GL_CLAMP_TO_EDGE;
}

GLenum GlPrimitiveMode(PrimitiveTopology topology) {
  switch (topology) {
    case PrimitiveTopology::PointList: return GL_POINTS;
    case PrimitiveTopology::LineList: return GL_LINES;
    case PrimitiveTopology::LineStrip: return GL_LINE_STRIP;
    case PrimitiveTopology::TriangleList: return GL_TRIANGLES;
    case PrimitiveTopology::TriangleStrip: return GL_TRIANGLE_STRIP;
    case PrimitiveTopology::Undefined: break;
  }
  return GL_NONE;
}

}  // namespace vemra::gpu::gl
