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
  workPending_.store(true, std::memory_order_release);
}

void GlShared::ForgetShader(uint64_t id) {
  std::lock_guard lock(mutex_);
  deadShaders_.push_back(id);
  workPending_.store(true, std::memory_order_release);
}

void GlShared::AddPendingTexture(std::weak_ptr<GlTexture> texture) {
  std::lock_guard lock(mutex_);
  pendingTextures_.push_back(std::move(texture));
  workPending_.store(true, std::memory_order_release);
}

void GlShared::AddPendingBuffer(std::weak_ptr<GlBuffer> buffer) {
  std::lock_guard lock(mutex_);
  pendingBuffers_.push_back(std::move(buffer));
  workPending_.store(true, std::memory_order_release);
}

std::vector<uint64_t> GlShared::Flush() {
  if (!workPending_.load(std::memory_order_acquire)) return {};
  std::vector<std::pair<Kind, GLuint>> pending;
  std::vector<uint64_t> dead;
  std::vector<std::weak_ptr<GlTexture>> textures;
  std::vector<std::weak_ptr<GlBuffer>> buffers;
  {
    std::lock_guard lock(mutex_);
    workPending_.store(false, std::memory_order_relaxed);
    pending.swap(pending_);
    dead.swap(deadShaders_);
    textures.swap(pendingTextures_);
    buffers.swap(pendingBuffers_);
  }
  for (auto [kind, name] : pending) Delete(kind, name);
  for (auto& weak : buffers) {
    auto buffer = weak.lock();
    if (!buffer) continue;
    glGenBuffers(1, &buffer->name);
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer->name);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(buffer->pendingData.size()), buffer->pendingData.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    buffer->glSize = uint32_t(buffer->pendingData.size());
    buffer->pendingData = {};
  }
  for (auto& weak : textures) {
    auto texture = weak.lock();
    if (!texture) continue;
    std::vector<SubresourceData> mips;
    for (const auto& level : texture->pendingMips) mips.push_back({level.data(), 0});
    CreateTextureStorage(*texture, mips.empty() ? nullptr : mips.data());
    texture->pendingMips.clear();
    texture->pendingMips.shrink_to_fit();
  }
  return dead;
}

void ConfigureSampler(GLuint name, const SamplerDesc& desc) {
  const bool linearMin = desc.minFilter == Filter::Linear, linearMip = desc.mipFilter == Filter::Linear;
  const GLenum min = linearMin ? (linearMip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                               : (linearMip ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
  glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, GLint(min));
  glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, desc.magFilter == Filter::Linear ? GL_LINEAR : GL_NEAREST);
  glSamplerParameteri(name, GL_TEXTURE_WRAP_S, GLint(GlAddressMode(desc.addressU)));
  glSamplerParameteri(name, GL_TEXTURE_WRAP_T, GLint(GlAddressMode(desc.addressV)));
  glSamplerParameteri(name, GL_TEXTURE_WRAP_R, GLint(GlAddressMode(desc.addressW)));
  glSamplerParameterfv(name, GL_TEXTURE_BORDER_COLOR, desc.borderColor.data());
  glSamplerParameterf(name, GL_TEXTURE_LOD_BIAS, desc.mipLodBias);
  glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, desc.minLod);
  glSamplerParameterf(name, GL_TEXTURE_MAX_LOD, desc.maxLod);
  glSamplerParameteri(name, GL_TEXTURE_COMPARE_MODE, desc.comparison ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
  glSamplerParameteri(name, GL_TEXTURE_COMPARE_FUNC, GLint(GlCompareFunc(desc.comparisonFunc)));
}

void CreateTextureStorage(GlTexture& texture, const SubresourceData* mips) {
  const Texture2DDesc& desc = texture.Desc();
  glGenTextures(1, &texture.name);
  glActiveTexture(kScratchTextureUnit);
  glBindTexture(GL_TEXTURE_2D, texture.name);
  for (uint32_t m = 0; m < desc.mipLevels; ++m)
    UploadMip(texture, m, mips ? mips[m] : SubresourceData{}, true);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(desc.mipLevels - 1));
  texture.baseLevel = 0;
  texture.maxLevel = desc.mipLevels - 1;
  glBindTexture(GL_TEXTURE_2D, 0);
}

void UploadMip(GlTexture& texture, uint32_t mip, const SubresourceData& data, bool allocate) {
  const Texture2DDesc& desc = texture.Desc();
  const GlFormat& gl = texture.glFormat;
  const uint32_t w = MipSize(desc.width, mip), h = MipSize(desc.height, mip);
  const uint32_t rowBytes = FormatRowBytes(desc.format, w);
  const uint32_t rows = FormatRowCount(desc.format, h);
  const void* pixels = data.data;
  std::vector<uint8_t> repacked;
  if (pixels != nullptr && gl.decoded) {
    repacked = DecompressBlocks(desc.format, w, h, pixels, data.rowPitch);
    pixels = repacked.data();
  } else if (pixels != nullptr && data.rowPitch != 0 && data.rowPitch != rowBytes) {
    // Row pitches that are not whole texels cannot be described to GL: repack every time.
    repacked.resize(size_t(rowBytes) * rows);
    CopyRows(repacked.data(), rowBytes, static_cast<const uint8_t*>(pixels), data.rowPitch, rowBytes, rows);
    pixels = repacked.data();
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (gl.compressed) {
    const GLsizei size = GLsizei(rowBytes * rows);
    if (allocate) {
      glCompressedTexImage2D(GL_TEXTURE_2D, GLint(mip), gl.internalFormat, GLsizei(w), GLsizei(h), 0, size,
                             pixels);
    } else if (pixels) {
      glCompressedTexSubImage2D(GL_TEXTURE_2D, GLint(mip), 0, 0, GLsizei(w), GLsizei(h), gl.internalFormat,
                                size, pixels);
    }
  } else if (allocate) {
    glTexImage2D(GL_TEXTURE_2D, GLint(mip), GLint(gl.internalFormat), GLsizei(w), GLsizei(h), 0, gl.format,
                 gl.type, pixels);
  } else if (pixels) {
    glTexSubImage2D(GL_TEXTURE_2D, GLint(mip), 0, 0, GLsizei(w), GLsizei(h), gl.format, gl.type, pixels);
  }
}

}  // namespace vemra::gpu::gl
