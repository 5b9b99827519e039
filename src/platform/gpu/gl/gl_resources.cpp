// What the GL backend's device, context and swap chain share: the queue of work other threads leave
// for the GL thread (GlShared), sampler set-up, and the storage and uploads of textures.

#include "platform/gpu/block_decompress.h"
#include "platform/gpu/gl/gl_shared.h"
#include "platform/gpu/validation.h"

#include <cstring>

namespace vemra::gpu::gl {

GlShared::~GlShared() {
  if (!context_->IsCurrent()) context_->MakeCurrent();
  Flush();
}

void GlShared::Delete(Kind kind, GLuint name) {
  switch (kind) {
    case Kind::Buffer: glDeleteBuffers(1, &name); break;
    case Kind::Texture: glDeleteTextures(1, &name); break;
    case Kind::Sampler: glDeleteSamplers(1, &name); break;
    case Kind::Shader: glDeleteShader(name); break;
  }
}

void GlShared::Release(Kind kind, GLuint name) {
  if (context_->IsCurrent()) {
    Delete(kind, name);
    return;
  }
  std::lock_guard lock(mutex_);
  pending_.emplace_back(kind, name);
  work_pending_.store(true, std::memory_order_release);
}

void GlShared::ForgetShader(uint64_t id) {
  std::lock_guard lock(mutex_);
  dead_shaders_.push_back(id);
  work_pending_.store(true, std::memory_order_release);
}

void GlShared::AddPendingTexture(std::weak_ptr<GlTexture> texture) {
  std::lock_guard lock(mutex_);
  pending_textures_.push_back(std::move(texture));
  work_pending_.store(true, std::memory_order_release);
}

std::vector<uint64_t> GlShared::Flush() {
  if (!work_pending_.load(std::memory_order_acquire)) return {};
  std::vector<std::pair<Kind, GLuint>> pending;
  std::vector<uint64_t> dead;
  std::vector<std::weak_ptr<GlTexture>> textures;
  {
    std::lock_guard lock(mutex_);
    work_pending_.store(false, std::memory_order_relaxed);
    pending.swap(pending_);
    dead.swap(dead_shaders_);
    textures.swap(pending_textures_);
  }
  for (auto [kind, name] : pending) Delete(kind, name);
  for (auto& weak : textures) {
    auto texture = weak.lock();
    if (!texture) continue;
    std::vector<SubresourceData> mips;
    for (const auto& level : texture->pending_mips) mips.push_back({level.data(), 0});
    CreateTextureStorage(*texture, mips.empty() ? nullptr : mips.data());
    texture->pending_mips.clear();
    texture->pending_mips.shrink_to_fit();
  }
  return dead;
}

void ConfigureSampler(GLuint name, const SamplerDesc& desc) {
  const bool linear_min = desc.min_filter == Filter::Linear, linear_mip = desc.mip_filter == Filter::Linear;
  const GLenum min = linear_min ? (linear_mip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                : (linear_mip ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
  glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, GLint(min));
  glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER,
                      desc.mag_filter == Filter::Linear ? GL_LINEAR : GL_NEAREST);
  glSamplerParameteri(name, GL_TEXTURE_WRAP_S, GLint(GlAddressMode(desc.address_u)));
  glSamplerParameteri(name, GL_TEXTURE_WRAP_T, GLint(GlAddressMode(desc.address_v)));
  glSamplerParameteri(name, GL_TEXTURE_WRAP_R, GLint(GlAddressMode(desc.address_w)));
  glSamplerParameterfv(name, GL_TEXTURE_BORDER_COLOR, desc.border_color.data());
  glSamplerParameterf(name, GL_TEXTURE_LOD_BIAS, desc.mip_lod_bias);
  glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, desc.min_lod);
  glSamplerParameterf(name, GL_TEXTURE_MAX_LOD, desc.max_lod);
  glSamplerParameteri(name, GL_TEXTURE_COMPARE_MODE, desc.comparison ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
  glSamplerParameteri(name, GL_TEXTURE_COMPARE_FUNC, GLint(GlCompareFunc(desc.comparison_func)));
}

void CopyRows(uint8_t* dst, uint32_t dst_pitch, const uint8_t* src, uint32_t src_pitch, uint32_t row_bytes,
              uint32_t rows) {
  for (uint32_t y = 0; y < rows; ++y)
    std::memcpy(dst + size_t(y) * dst_pitch, src + size_t(y) * src_pitch, row_bytes);
}

void CreateTextureStorage(GlTexture& texture, const SubresourceData* mips) {
  const Texture2DDesc& desc = texture.Desc();
  glGenTextures(1, &texture.name);
  glActiveTexture(kScratchTextureUnit);
  glBindTexture(GL_TEXTURE_2D, texture.name);
  for (uint32_t m = 0; m < desc.mip_levels; ++m)
    UploadMip(texture, m, mips ? mips[m] : SubresourceData{}, true);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(desc.mip_levels - 1));
  texture.base_level = 0;
  texture.max_level = desc.mip_levels - 1;
  glBindTexture(GL_TEXTURE_2D, 0);
}

void UploadMip(GlTexture& texture, uint32_t mip, const SubresourceData& data, bool allocate) {
  const Texture2DDesc& desc = texture.Desc();
  const GlFormat& gl = texture.gl_format;
  const uint32_t w = MipSize(desc.width, mip), h = MipSize(desc.height, mip);
  const uint32_t row_bytes = FormatRowBytes(desc.format, w);
  const uint32_t rows = FormatRowCount(desc.format, h);
  const void* pixels = data.data;
  std::vector<uint8_t> repacked;
  if (pixels != nullptr && gl.decoded) {
    repacked = DecompressBlocks(desc.format, w, h, pixels, data.row_pitch);
    pixels = repacked.data();
  } else if (pixels != nullptr && data.row_pitch != 0 && data.row_pitch != row_bytes) {
    // Row pitches that are not whole texels cannot be described to GL: repack every time.
    repacked.resize(size_t(row_bytes) * rows);
    CopyRows(repacked.data(), row_bytes, static_cast<const uint8_t*>(pixels), data.row_pitch, row_bytes,
             rows);
    pixels = repacked.data();
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (gl.compressed) {
    const GLsizei size = GLsizei(row_bytes * rows);
    if (allocate) {
      glCompressedTexImage2D(GL_TEXTURE_2D, GLint(mip), gl.internal_format, GLsizei(w), GLsizei(h), 0, size,
                             pixels);
    } else if (pixels) {
      glCompressedTexSubImage2D(GL_TEXTURE_2D, GLint(mip), 0, 0, GLsizei(w), GLsizei(h), gl.internal_format,
                                size, pixels);
    }
  } else if (allocate) {
    glTexImage2D(GL_TEXTURE_2D, GLint(mip), GLint(gl.internal_format), GLsizei(w), GLsizei(h), 0, gl.format,
                 gl.type, pixels);
  } else if (pixels) {
    glTexSubImage2D(GL_TEXTURE_2D, GLint(mip), 0, 0, GLsizei(w), GLsizei(h), gl.format, gl.type, pixels);
  }
}

}  // namespace vemra::gpu::gl
