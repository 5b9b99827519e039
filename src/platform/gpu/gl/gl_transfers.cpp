// Transfers of the GL immediate context: maps of dynamic and staging resources, texture updates,
// copies between resources, read-backs into staging textures, and the uploads that bring GL's copy of
// a dynamic buffer up to date.

#include "platform/gpu/gl/gl_immediate_context.h"

#include "platform/gpu/validation.h"

#include <algorithm>
#include <cstring>

namespace vemra::gpu::gl {

namespace {

// Smallest GL storage a dynamic buffer shrinks to after a discard.
constexpr uint32_t kSmallestBufferBytes = 256;

}  // namespace

// Dynamic buffers are written in their CPU copy (see GlBuffer); nothing reaches GL before a draw or
// copy reads the buffer. Held-back draws read constant buffers from GL when they are submitted, so
// they go first when one may change; a discard may also drop what they would read.
MappedSubresource GlImmediateContext::Map(Buffer& buffer, MapType type) {
  auto& b = static_cast<GlBuffer&>(buffer);
  if (b.mapped || !ValidateMap(b.Desc().usage, b.Desc().cpuAccess, type).empty()) return {};
  if (b.Shadowed() && held_.CarriesConstantsOf(b, type)) {
    held_.TakeBlockAtUnmap(b);  // its new contents become the next block of the pending batch
  } else if (b.Shadowed() && (type == MapType::WriteDiscard || (b.Desc().bindFlags & BindConstantBuffer))) {
    SubmitPendingDraws();
  }
  if (b.Shadowed() && type == MapType::WriteDiscard) {
    b.orphan = true;
    b.dirtyBegin = b.dirtyEnd = 0;
  }
  b.mapped = true;
  return {b.memory.data(), b.Desc().byteWidth};
}

void GlImmediateContext::UnmapBuffer(Buffer& buffer, ByteRange written) {
  auto& b = static_cast<GlBuffer&>(buffer);
  if (!b.mapped) return;
  b.mapped = false;
  if (!b.Shadowed()) return;
  held_.BufferUnmapped(b);
  const uint32_t size = b.Desc().byteWidth;
  const uint32_t begin = std::min(written.offset, size);
  const uint32_t end = begin + std::min(written.size, size - begin);
  if (end == begin) return;
  const bool dirty = b.dirtyEnd > b.dirtyBegin;
  b.dirtyBegin = dirty ? std::min(b.dirtyBegin, begin) : begin;
  b.dirtyEnd = dirty ? std::max(b.dirtyEnd, end) : end;
}

MappedSubresource GlImmediateContext::Map(Texture2D& texture, MapType type) {
  auto& t = static_cast<GlTexture&>(texture);
  if (t.mapped || !ValidateMap(t.Desc().usage, t.Desc().cpuAccess, type).empty()) return {};
  t.mapped = true;
  return {t.memory.data(), t.rowPitch};
}

void GlImmediateContext::UnmapTexture(Texture2D& texture) {
  auto& t = static_cast<GlTexture&>(texture);
  if (!t.mapped) return;
  t.mapped = false;
  if (t.Desc().usage == Usage::Dynamic) {
    SubmitPendingDraws();
    Flush();
    ForgetWindowPicture(t);
    t.pendingClear = {};
    Upload(t, 0, {t.memory.data(), t.rowPitch});
  }
}

bool GlImmediateContext::UpdateTexture(Texture2D& texture, uint32_t mip, const SubresourceData& data) {
  auto& t = static_cast<GlTexture&>(texture);
  if (t.Desc().usage != Usage::Default || mip >= t.Desc().mipLevels || data.data == nullptr) return false;
  SubmitPendingDraws();
  Flush();
  if (mip == 0) {
    ForgetWindowPicture(t);
    t.pendingClear = {};
  } else {
    MakePendingClear(t);
  }
  Upload(t, mip, data);
  return true;
}

// Default buffers live in GL alone. Held-back draws read their buffers when they are submitted, so they
// go first and keep the contents they were issued with.
bool GlImmediateContext::UpdateBuffer(Buffer& buffer, const void* data) {
  auto& b = static_cast<GlBuffer&>(buffer);
  if (b.Desc().usage != Usage::Default || b.mapped || b.name == 0 || data == nullptr) return false;
  SubmitPendingDraws();
  glBindBuffer(GL_COPY_WRITE_BUFFER, b.name);
  glBufferSubData(GL_COPY_WRITE_BUFFER, 0, b.Desc().byteWidth, data);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  return true;
}

void GlImmediateContext::Upload(GlTexture& texture, uint32_t mip, const SubresourceData& data) {
  glActiveTexture(kScratchTextureUnit);
  glBindTexture(GL_TEXTURE_2D, texture.name);
  UploadMip(texture, mip, data, false);
  glBindTexture(GL_TEXTURE_2D, 0);
}

bool GlImmediateContext::CopyResource(Buffer& destination, Buffer& source) {
  auto& d = static_cast<GlBuffer&>(destination);
  auto& s = static_cast<GlBuffer&>(source);
  const uint32_t size = d.Desc().byteWidth;
  if (size != s.Desc().byteWidth || d.Desc().usage == Usage::Immutable || d.mapped || s.mapped || &d == &s)
    return false;
  SubmitPendingDraws();
  // Staging and dynamic buffers hold their current contents in memory; default ones only in GL.
  const bool sourceInMemory = !s.memory.empty();
  if (d.name != 0) {
    glBindBuffer(GL_COPY_WRITE_BUFFER, d.name);
    if (d.glSize < size) {
      glBufferData(GL_COPY_WRITE_BUFFER, size, nullptr, GL_STREAM_DRAW);
      d.glSize = size;
    }
    if (sourceInMemory) {
      glBufferSubData(GL_COPY_WRITE_BUFFER, 0, size, s.memory.data());
    } else {
      glBindBuffer(GL_COPY_READ_BUFFER, s.name);
      glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, size);
    }
    d.dirtyBegin = d.dirtyEnd = 0;
    d.orphan = false;
  }
  if (!d.memory.empty()) {
    if (sourceInMemory) {
      std::memcpy(d.memory.data(), s.memory.data(), size);
    } else {
      glBindBuffer(GL_COPY_READ_BUFFER, s.name);
      glGetBufferSubData(GL_COPY_READ_BUFFER, 0, size, d.memory.data());
    }
  }
  glBindBuffer(GL_COPY_READ_BUFFER, 0);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  return true;
}

bool GlImmediateContext::CopyResource(Texture2D& destination, Texture2D& source) {
  auto& d = static_cast<GlTexture&>(destination);
  auto& s = static_cast<GlTexture&>(source);
  const Texture2DDesc& dd = d.Desc();
  const Texture2DDesc& sd = s.Desc();
  if (!ValidateCopy(d, s).empty() || d.mapped || s.mapped) return false;
  const bool stagedSource = sd.usage == Usage::Staging, stagedDestination = dd.usage == Usage::Staging;
  if (stagedDestination && stagedSource) {
    d.memory = s.memory;
    return true;
  }
  SubmitPendingDraws();
  Flush();
  // Every copy replaces the destination's mip 0.
  if (stagedSource) {
    ForgetWindowPicture(d);
    d.pendingClear = {};
    Upload(d, 0, {s.memory.data(), s.rowPitch});
    return true;
  }
  // Reading from the GPU goes through the scratch framebuffer, which cannot hold compressed or
  // depth textures.
  if (s.glFormat.compressed || d.glFormat.compressed || sd.format == Format::D24_UNorm_S8_UInt) return false;
  if (stagedDestination) {
    ReadBack(s, d);
    return true;
  }
  MakePendingClear(s);
  ForgetWindowPicture(d);
  d.pendingClear = {};
  const uint32_t mips = dd.mipLevels < sd.mipLevels ? dd.mipLevels : sd.mipLevels;
  glActiveTexture(kScratchTextureUnit);
  glBindTexture(GL_TEXTURE_2D, d.name);
  for (uint32_t m = 0; m < mips; ++m) {
    AttachScratch(GL_READ_FRAMEBUFFER, &s, nullptr, m);
    glCopyTexSubImage2D(GL_TEXTURE_2D, GLint(m), 0, 0, 0, 0, GLsizei(MipSize(sd.width, m)),
                        GLsizei(MipSize(sd.height, m)));
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  FinishScratch();
  return true;
}

// A texture that holds one cleared colour reads back as the bytes GL stored for that colour the last
// time it was read: the read waits for no drawing. The first read of a colour goes through GL.
void GlImmediateContext::ReadBack(GlTexture& source, GlTexture& staging) {
  const Texture2DDesc& desc = source.Desc();
  const GlTexture::PendingClear& clear = source.pendingClear;
  const bool oneColour = clear.color && FormatBytes(desc.format) == 4 && !source.glFormat.compressed;
  if (oneColour && clearedTexel_.format == desc.format &&
      std::memcmp(clearedTexel_.rgba.data(), clear.rgba.data(), sizeof clear.rgba) == 0) {
    FillRows(staging, clearedTexel_.bytes, desc.width, desc.height);
    return;
  }
  const std::array<float, 4> rgba = clear.rgba;
  MakePendingClear(source);
  AttachScratch(GL_READ_FRAMEBUFFER, &source, nullptr, 0);
  const uint32_t texel = FormatBytes(desc.format);
  glPixelStorei(GL_PACK_ROW_LENGTH, GLint(staging.rowPitch / texel));
  glReadPixels(0, 0, GLsizei(desc.width), GLsizei(desc.height), source.glFormat.format, source.glFormat.type,
               staging.memory.data());
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  FinishScratch();
  if (oneColour) {
    clearedTexel_.format = desc.format;
    clearedTexel_.rgba = rgba;
    std::memcpy(clearedTexel_.bytes.data(), staging.memory.data(), 4);
  }
}

void GlImmediateContext::FillRows(GlTexture& staging, const std::array<uint8_t, 4>& texel, uint32_t width,
                                  uint32_t height) {
  if (width == 0 || height == 0) return;
  uint8_t* first = staging.memory.data();
  for (uint32_t x = 0; x < width; ++x) std::memcpy(first + size_t(x) * 4, texel.data(), 4);
  for (uint32_t y = 1; y < height; ++y)
    std::memcpy(first + size_t(y) * staging.rowPitch, first, size_t(width) * 4);
}

// Brings GL's copy of a dynamic buffer up to date with its CPU copy, holding at least `minimum`
// bytes. Storage replaced after a discard holds only the bytes written since (or `minimum`): the
// rest is undefined after a discard, and software drivers clear all of a new buffer. A write past
// the end grows it, at least doubling, with the bytes before taken from the CPU copy.
void GlImmediateContext::SyncBuffer(const std::shared_ptr<Buffer>& buffer, uint32_t minimum) {
  if (!buffer) return;
  auto& b = static_cast<GlBuffer&>(*buffer);
  const uint32_t width = b.Desc().byteWidth;
  const uint32_t needed = std::min(width, std::max({b.dirtyEnd, minimum, kSmallestBufferBytes}));
  if (!b.NeedsUpload() && needed <= b.glSize) return;
  glBindBuffer(GL_COPY_WRITE_BUFFER, b.name);
  if (b.orphan || needed > b.glSize) {
    const uint32_t size = b.orphan ? needed : std::min(width, std::max(needed, 2 * b.glSize));
    glBufferData(GL_COPY_WRITE_BUFFER, size, b.memory.data(), GL_STREAM_DRAW);
    b.glSize = size;
  } else {
    glBufferSubData(GL_COPY_WRITE_BUFFER, b.dirtyBegin, b.dirtyEnd - b.dirtyBegin,
                    b.memory.data() + b.dirtyBegin);
  }
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  b.orphan = false;
  b.dirtyBegin = b.dirtyEnd = 0;
}

}  // namespace vemra::gpu::gl
