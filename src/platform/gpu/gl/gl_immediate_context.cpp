#include "platform/gpu/gl/gl_draw_batch.h"
#include "platform/gpu/gl/gl_shared.h"
#include "platform/gpu/validation.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace vemra::gpu::gl {

namespace {

// Smallest GL storage a dynamic buffer shrinks to after a discard.
constexpr uint32_t kSmallestBufferBytes = 256;

GLenum blend_factor(Blend blend) {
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

GLenum blend_op(BlendOp op) {
  switch (op) {
    case BlendOp::Add: return GL_FUNC_ADD;
    case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
    case BlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::Min: return GL_MIN;
    case BlendOp::Max: return GL_MAX;
  }
  return GL_FUNC_ADD;
}

GLenum stencil_op(StencilOp op) {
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

GLenum primitive_mode(PrimitiveTopology topology) {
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

void set_capability(GLenum capability, bool on) {
  if (on) {
    glEnable(capability);
  } else {
    glDisable(capability);
  }
}

bool is_strip(PrimitiveTopology topology) {
  return topology == PrimitiveTopology::LineStrip || topology == PrimitiveTopology::TriangleStrip;
}

// How a vertex element format reaches a shader input.
struct AttributeFormat {
  GLint size;
  GLenum type;
  GLboolean normalized;
  bool integer;
};

AttributeFormat attribute_format(Format format) {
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

GLuint buffer_name(const std::shared_ptr<Buffer>& buffer) {
  return buffer ? static_cast<const GlBuffer&>(*buffer).name : 0;
}

GLuint texture_name(const std::shared_ptr<Texture2D>& texture) {
  return texture ? static_cast<const GlTexture&>(*texture).name : 0;
}

GlTexture& gl_texture(const std::shared_ptr<Texture2D>& texture) { return static_cast<GlTexture&>(*texture); }

// Whether each colour channel of the window's framebuffer (bound as 0) stores 8 bits, alpha 8 or none.
bool window_stores_bytes() {
  for (GLenum buffer : {GL_BACK_LEFT, GL_FRONT_LEFT}) {
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint bits[4] = {};
    const GLenum names[4] = {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                             GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE};
    for (int i = 0; i < 4; ++i)
      glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, buffer, names[i], &bits[i]);
    if (glGetError() != GL_NO_ERROR) continue;
    return bits[0] == 8 && bits[1] == 8 && bits[2] == 8 && (bits[3] == 8 || bits[3] == 0);
  }
  while (glGetError() != GL_NO_ERROR) {
  }  // a refused query is no fault of the caller's
  return false;
}

}  // namespace

class GlImmediateContext : public Context {
 public:
  explicit GlImmediateContext(std::shared_ptr<GlShared> shared) : shared_(std::move(shared)) {
    window_stores_bytes_ = window_stores_bytes();
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenFramebuffers(1, &draw_fbo_);
    glGenFramebuffers(1, &scratch_fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, draw_fbo_);
    glGenSamplers(1, &default_sampler_);
    ConfigureSampler(default_sampler_, SamplerDesc{});
    if (shared_->Caps().clip_control) glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // The shader remap flips y before GL computes facing, so Direct3D's clockwise arrives as
    // counter-clockwise; clip control's upper-left origin inverts the facing rule itself, so there
    // clockwise stays clockwise.
    winding_mirrored_ = !shared_->Caps().clip_control;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    ClearState();
  }

  ~GlImmediateContext() override {
    bound_ = BoundState{};
    if (!shared_->Context().IsCurrent()) shared_->Context().MakeCurrent();
    for (auto& p : programs_) glDeleteProgram(p.name);
    for (const StreamBuffer& stream : stream_buffers_) glDeleteBuffers(1, &stream.name);
    glDeleteBuffers(1, &index_stream_.name);
    glDeleteSamplers(1, &default_sampler_);
    glDeleteFramebuffers(1, &scratch_fbo_);
    glDeleteFramebuffers(1, &draw_fbo_);
    glDeleteVertexArrays(1, &vao_);
  }

  void Draw(uint32_t vertex_count, uint32_t start_vertex) override {
    if (vertex_count == 0 || JoinBatch(vertex_count, start_vertex)) return;
    SubmitPendingDraws();
    if (!PrepareDraw()) return;
    SyncUniformBuffers();
    if (StartBatch(vertex_count, start_vertex)) return;
    PrepareVertexBuffers();
    glDrawArrays(primitive_mode(bound_.topology), GLint(start_vertex), GLsizei(vertex_count));
  }

  void DrawIndexed(uint32_t index_count, uint32_t start_index, int32_t base_vertex) override {
    const IndexBufferBinding& ib = bound_.index_buffer;
    if (!ib.buffer || buffer_name(ib.buffer) == 0) return;
    if (ib.format != Format::R16_UInt && ib.format != Format::R32_UInt) return;
    SubmitPendingDraws();
    if (!PrepareDraw()) return;
    SyncUniformBuffers();
    PrepareVertexBuffers();
    SyncBuffer(ib.buffer);
    const bool wide = ib.format == Format::R32_UInt;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer_name(ib.buffer));
    // Direct3D cuts strips at the all-ones index and treats it as an ordinary index in lists.
    if (is_strip(bound_.topology)) {
      glEnable(GL_PRIMITIVE_RESTART);
      glPrimitiveRestartIndex(wide ? 0xFFFFFFFFu : 0xFFFFu);
    } else {
      glDisable(GL_PRIMITIVE_RESTART);
    }
    const uintptr_t first = ib.offset + uintptr_t(start_index) * (wide ? 4 : 2);
    glDrawElementsBaseVertex(primitive_mode(bound_.topology), GLsizei(index_count),
                             wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(first),
                             base_vertex);
  }

  // Clears only note their values in the texture (GlTexture::PendingClear); held-back draws into it
  // go first.
  void ClearRenderTargetView(RenderTargetView& target, const std::array<float, 4>& color) override {
    SubmitPendingDraws();
    GlTexture::PendingClear& clear = gl_texture(target.Texture()).pending_clear;
    clear.color = true;
    clear.rgba = color;
  }

  void ClearDepthStencilView(DepthStencilView& view, uint32_t flags, float depth, uint8_t stencil) override {
    SubmitPendingDraws();
    GlTexture::PendingClear& clear = gl_texture(view.Texture()).pending_clear;
    if (flags & ClearDepth) {
      clear.depth = true;
      clear.depth_value = depth;
    }
    if (flags & ClearStencil) {
      clear.stencil = true;
      clear.stencil_value = stencil;
    }
  }

  // Dynamic buffers are written in their CPU copy (see GlBuffer); nothing reaches GL before a draw or
  // copy reads the buffer. Held-back draws read constant buffers from GL when they are submitted, so
  // they go first when one may change; a discard may also drop what they would read.
  MappedSubresource Map(Buffer& buffer, MapType type) override {
    auto& b = static_cast<GlBuffer&>(buffer);
    if (b.mapped || !ValidateMap(b.Desc().usage, b.Desc().cpu_access, type).empty()) return {};
    if (b.Shadowed() && (type == MapType::WriteDiscard || (b.Desc().bind_flags & BindConstantBuffer))) {
      SubmitPendingDraws();
    }
    if (b.Shadowed() && type == MapType::WriteDiscard) {
      b.orphan = true;
      b.dirty_begin = b.dirty_end = 0;
    }
    b.mapped = true;
    return {b.memory.data(), b.Desc().byte_width};
  }

  void UnmapBuffer(Buffer& buffer, ByteRange written) override {
    auto& b = static_cast<GlBuffer&>(buffer);
    if (!b.mapped) return;
    b.mapped = false;
    if (!b.Shadowed()) return;
    const uint32_t size = b.Desc().byte_width;
    const uint32_t begin = std::min(written.offset, size);
    const uint32_t end = begin + std::min(written.size, size - begin);
    if (end == begin) return;
    const bool dirty = b.dirty_end > b.dirty_begin;
    b.dirty_begin = dirty ? std::min(b.dirty_begin, begin) : begin;
    b.dirty_end = dirty ? std::max(b.dirty_end, end) : end;
  }

  MappedSubresource Map(Texture2D& texture, MapType type) override {
    auto& t = static_cast<GlTexture&>(texture);
    if (t.mapped || !ValidateMap(t.Desc().usage, t.Desc().cpu_access, type).empty()) return {};
    t.mapped = true;
    return {t.memory.data(), t.row_pitch};
  }

  void UnmapTexture(Texture2D& texture) override {
    auto& t = static_cast<GlTexture&>(texture);
    if (!t.mapped) return;
    t.mapped = false;
    if (t.Desc().usage == Usage::Dynamic) {
      SubmitPendingDraws();
      Flush();
      t.pending_clear = {};
      Upload(t, 0, {t.memory.data(), t.row_pitch});
    }
  }

  bool UpdateTexture(Texture2D& texture, uint32_t mip, const SubresourceData& data) override {
    auto& t = static_cast<GlTexture&>(texture);
    if (t.Desc().usage != Usage::Default || mip >= t.Desc().mip_levels || data.data == nullptr) return false;
    SubmitPendingDraws();
    Flush();
    if (mip == 0) {
      t.pending_clear = {};
    } else {
      MakePendingClear(t);
    }
    Upload(t, mip, data);
    return true;
  }

  bool CopyResource(Buffer& destination, Buffer& source) override {
    auto& d = static_cast<GlBuffer&>(destination);
    auto& s = static_cast<GlBuffer&>(source);
    const uint32_t size = d.Desc().byte_width;
    if (size != s.Desc().byte_width || d.Desc().usage == Usage::Immutable || d.mapped || s.mapped || &d == &s)
      return false;
    SubmitPendingDraws();
    // Staging and dynamic buffers hold their current contents in memory; default ones only in GL.
    const bool source_in_memory = !s.memory.empty();
    if (d.name != 0) {
      glBindBuffer(GL_COPY_WRITE_BUFFER, d.name);
      if (d.gl_size < size) {
        glBufferData(GL_COPY_WRITE_BUFFER, size, nullptr, GL_STREAM_DRAW);
        d.gl_size = size;
      }
      if (source_in_memory) {
        glBufferSubData(GL_COPY_WRITE_BUFFER, 0, size, s.memory.data());
      } else {
        glBindBuffer(GL_COPY_READ_BUFFER, s.name);
        glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, size);
      }
      d.dirty_begin = d.dirty_end = 0;
      d.orphan = false;
    }
    if (!d.memory.empty()) {
      if (source_in_memory) {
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

  bool CopyResource(Texture2D& destination, Texture2D& source) override {
    auto& d = static_cast<GlTexture&>(destination);
    auto& s = static_cast<GlTexture&>(source);
    const Texture2DDesc& dd = d.Desc();
    const Texture2DDesc& sd = s.Desc();
    if (dd.width != sd.width || dd.height != sd.height || dd.format != sd.format || &d == &s) return false;
    if (dd.usage == Usage::Immutable || d.mapped || s.mapped) return false;
    const bool staged_source = sd.usage == Usage::Staging, staged_destination = dd.usage == Usage::Staging;
    if (staged_destination && staged_source) {
      d.memory = s.memory;
      return true;
    }
    SubmitPendingDraws();
    Flush();
    // Every copy replaces the destination's mip 0.
    if (staged_source) {
      d.pending_clear = {};
      Upload(d, 0, {s.memory.data(), s.row_pitch});
      return true;
    }
    // Reading from the GPU goes through the scratch framebuffer, which cannot hold compressed or
    // depth textures.
    if (s.gl_format.compressed || d.gl_format.compressed || sd.format == Format::D24_UNorm_S8_UInt)
      return false;
    if (staged_destination) {
      ReadBack(s, d);
      return true;
    }
    MakePendingClear(s);
    d.pending_clear = {};
    const uint32_t mips = dd.mip_levels < sd.mip_levels ? dd.mip_levels : sd.mip_levels;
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
  void ReadBack(GlTexture& source, GlTexture& staging) {
    const Texture2DDesc& desc = source.Desc();
    const GlTexture::PendingClear& clear = source.pending_clear;
    const bool one_colour = clear.color && FormatBytes(desc.format) == 4 && !source.gl_format.compressed;
    if (one_colour && cleared_texel_.format == desc.format &&
        std::memcmp(cleared_texel_.rgba.data(), clear.rgba.data(), sizeof clear.rgba) == 0) {
      FillRows(staging, cleared_texel_.bytes, desc.width, desc.height);
      return;
    }
    const std::array<float, 4> rgba = clear.rgba;
    MakePendingClear(source);
    AttachScratch(GL_READ_FRAMEBUFFER, &source, nullptr, 0);
    const uint32_t texel = FormatBytes(desc.format);
    glPixelStorei(GL_PACK_ROW_LENGTH, GLint(staging.row_pitch / texel));
    glReadPixels(0, 0, GLsizei(desc.width), GLsizei(desc.height), source.gl_format.format,
                 source.gl_format.type, staging.memory.data());
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    FinishScratch();
    if (one_colour) {
      cleared_texel_.format = desc.format;
      cleared_texel_.rgba = rgba;
      std::memcpy(cleared_texel_.bytes.data(), staging.memory.data(), 4);
    }
  }

  static void FillRows(GlTexture& staging, const std::array<uint8_t, 4>& texel, uint32_t width,
                       uint32_t height) {
    if (width == 0 || height == 0) return;
    uint8_t* first = staging.memory.data();
    for (uint32_t x = 0; x < width; ++x) std::memcpy(first + size_t(x) * 4, texel.data(), 4);
    for (uint32_t y = 1; y < height; ++y)
      std::memcpy(first + size_t(y) * staging.row_pitch, first, size_t(width) * 4);
  }

  // Held-back draws: see DrawBatch. A draw is held back when every vertex it reads lies in a dynamic
  // buffer's CPU copy; it joins the pending batch when nothing GL sees has changed since the batch
  // began (every such change submits the batch first) and its topology and strides match.
  void SubmitPendingDraws() {
    if (batch_.Empty()) return;
    SyncUniformBuffers();
    for (uint32_t slot = 0; slot < kMaxVertexBuffers; ++slot) {
      if (batch_.SlotMask() & (1u << slot))
        UploadStream(GL_ARRAY_BUFFER, stream_buffers_[slot], batch_.Stream(slot));
    }
    PointAttributes(batch_.Attributes(), [&](uint32_t slot) {
      return SlotSource{stream_buffers_[slot].name, 0, batch_.Stride(slot)};
    });
    attributes_dirty_ = true;
    const auto& firsts = batch_.Firsts();
    const auto& counts = batch_.Counts();
    if (counts.size() == 1) {
      glDrawArrays(batch_.Mode(), firsts[0], counts[0]);
    } else if (batch_.IsStrip()) {
      const std::span<const uint32_t> indices = batch_.Indices();
      UploadStream(GL_ELEMENT_ARRAY_BUFFER, index_stream_, indices);
      glDisable(GL_PRIMITIVE_RESTART);
      glDrawElements(batch_.ListMode(), GLsizei(indices.size()), GL_UNSIGNED_INT, nullptr);
    } else {
      glMultiDrawArrays(batch_.Mode(), firsts.data(), counts.data(), GLsizei(counts.size()));
    }
    batch_.Clear();
  }

  // A GL buffer that carries batches; it keeps its storage, which only grows.
  struct StreamBuffer {
    GLuint name = 0;
    size_t capacity = 0;
  };

  // Leaves the stream bound to `target`.
  template <class T>
  static void UploadStream(GLenum target, StreamBuffer& stream, std::span<const T> data) {
    const size_t bytes = data.size() * sizeof(T);
    if (stream.name == 0) glGenBuffers(1, &stream.name);
    glBindBuffer(target, stream.name);
    if (bytes > stream.capacity) {
      stream.capacity = std::max(bytes, stream.capacity * 2);
      glBufferData(target, GLsizeiptr(stream.capacity), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(target, 0, GLsizeiptr(bytes), data.data());
  }

  void Present(GlTexture& back_buffer, int window_width, int window_height, bool stretch) {
    SubmitPendingDraws();
    Flush();
    // A back buffer that holds one colour (a clear, nothing drawn since) shows as that colour: the
    // window is cleared to it instead of drawing the back buffer into it, one pass over the window
    // instead of two. With 8 bits a channel on both sides the clear stores the bytes a blit would.
    const Format format = back_buffer.Desc().format;
    const bool one_colour = back_buffer.pending_clear.color && window_stores_bytes_ &&
                            (format == Format::B8G8R8A8_UNorm || format == Format::R8G8B8A8_UNorm);
    if (one_colour) {
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    } else {
      MakePendingClear(back_buffer);
      AttachScratch(GL_READ_FRAMEBUFFER, &back_buffer, nullptr, 0);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    }
    OpenAllMasks();
    const int bw = int(back_buffer.Desc().width), bh = int(back_buffer.Desc().height);
    int x0 = 0, y0 = 0, x1 = window_width, y1 = window_height;
    if (!stretch) {
      x0 = (window_width - bw) / 2;
      y0 = (window_height - bh) / 2;
      x1 = x0 + bw;
      y1 = y0 + bh;
    }
    // Only a border the blit leaves needs the black clear: on software drivers the clear of the
    // window costs as much as the blit.
    const bool covers_window = x0 <= 0 && y0 <= 0 && x1 >= window_width && y1 >= window_height;
    if (!covers_window) {
      glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    if (one_colour) {
      if (!covers_window) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(x0, y0, x1 - x0, y1 - y0);
      }
      const auto& c = back_buffer.pending_clear.rgba;
      glClearColor(c[0], c[1], c[2], c[3]);
      glClear(GL_COLOR_BUFFER_BIT);
      glBindFramebuffer(GL_FRAMEBUFFER, draw_fbo_);
      ApplyScissorRect();
      RestoreMasks();
      return;
    }
    const bool same_size = x1 - x0 == bw && y1 - y0 == bh;
    // The window's first row is its bottom one, the back buffer's its top one: blit upside down.
    glBlitFramebuffer(0, 0, bw, bh, x0, y1, x1, y0, GL_COLOR_BUFFER_BIT, same_size ? GL_NEAREST : GL_LINEAR);
    FinishScratch();
  }

 protected:
  void Apply(Binding binding, uint32_t slot) override {
    // Vertex buffers, topology and index buffer reach GL only at draw time, where a held-back batch
    // checks them; every other change must not reach the batch's draws.
    const bool draw_time =
        binding == Binding::VertexBuffer || binding == Binding::Topology || binding == Binding::IndexBuffer;
    if (!draw_time) SubmitPendingDraws();
    switch (binding) {
      case Binding::VertexBuffer: attributes_dirty_ = true; break;
      case Binding::Topology:
      case Binding::IndexBuffer: break;
      case Binding::InputLayout: layout_dirty_ = true; break;
      case Binding::VertexShader:
        program_dirty_ = true;
        layout_dirty_ = true;
        break;
      case Binding::PixelShader: program_dirty_ = true; break;
      case Binding::VSConstantBuffer: BindUniformBuffer(slot, bound_.vs_constant_buffers[slot]); break;
      case Binding::PSConstantBuffer:
        BindUniformBuffer(kMaxConstantBuffers + slot, bound_.ps_constant_buffers[slot]);
        break;
      case Binding::PSShaderResource: {
        Flush();  // the view's texture may still wait for its GL storage
        const auto& view = bound_.ps_resources[slot];
        glActiveTexture(GL_TEXTURE0 + slot);
        glBindTexture(GL_TEXTURE_2D, view ? texture_name(view->Texture()) : 0);
        break;
      }
      case Binding::PSSampler: {
        const auto& sampler = bound_.ps_samplers[slot];
        glBindSampler(slot, sampler ? static_cast<const GlSampler&>(*sampler).name : default_sampler_);
        break;
      }
      case Binding::Rasterizer: ApplyRasterizer(); break;
      case Binding::Viewport: {
        const Viewport& v = bound_.viewport;
        glViewport(GLint(v.top_left_x), GLint(v.top_left_y), GLsizei(v.width), GLsizei(v.height));
        glDepthRange(v.min_depth, v.max_depth);
        break;
      }
      case Binding::Scissor: ApplyScissorRect(); break;
      case Binding::Blend: ApplyBlend(); break;
      case Binding::DepthStencil: ApplyDepthStencil(); break;
      case Binding::RenderTargets:
        Flush();
        ApplyRenderTargets();
        break;
    }
  }

 private:
  struct Program {
    uint64_t vertex_shader, pixel_shader;
    GLuint name;  // 0 when linking failed
    // Held-back draws number their vertices and primitives differently from the caller's draws.
    bool reads_draw_numbering;
  };

  void Flush() {
    for (uint64_t dead : shared_->Flush()) {
      std::erase_if(programs_, [&](const Program& p) {
        if (p.vertex_shader != dead && p.pixel_shader != dead) return false;
        if (p.name == current_program_) current_program_ = 0;
        glDeleteProgram(p.name);
        return true;
      });
    }
  }

  bool PrepareDraw() {
    Flush();
    if (!bound_.vertex_shader || !bound_.pixel_shader || !framebuffer_complete_) return false;
    if (primitive_mode(bound_.topology) == GL_NONE) return false;
    if (program_dirty_) {
      const Program program = FindOrLinkProgram();
      if (program.name != current_program_) glUseProgram(program.name);
      current_program_ = program.name;
      program_dirty_ = false;
      reads_draw_numbering_ = program.reads_draw_numbering;
    }
    if (current_program_ == 0) return false;
    if (layout_dirty_) {
      layout_matched_ = MatchAttributes();
      layout_dirty_ = false;
      attributes_dirty_ = true;
    }
    if (!layout_matched_) return false;
    if (bound_.render_target) MakePendingClear(gl_texture(bound_.render_target->Texture()));
    if (bound_.depth_stencil_view) MakePendingClear(gl_texture(bound_.depth_stencil_view->Texture()));
    PrepareSampledTextures();
    return true;
  }

  // Before a draw that reads the bound vertex buffers from GL.
  void PrepareVertexBuffers() {
    for (const auto& vb : bound_.vertex_buffers) SyncBuffer(vb.buffer);
    if (!attributes_dirty_) return;
    PointAttributes(attributes_, [&](uint32_t slot) {
      const VertexBufferBinding& vb = bound_.vertex_buffers[slot];
      return SlotSource{buffer_name(vb.buffer), vb.offset, vb.stride};
    });
    attributes_dirty_ = false;
  }

  void SyncUniformBuffers() {
    for (const auto& buffer : bound_.vs_constant_buffers) SyncBuffer(buffer, largest_uniform_block_);
    for (const auto& buffer : bound_.ps_constant_buffers) SyncBuffer(buffer, largest_uniform_block_);
  }

  // Brings GL's copy of a dynamic buffer up to date with its CPU copy, holding at least `minimum`
  // bytes. Storage replaced after a discard holds only the bytes written since (or `minimum`): the
  // rest is undefined after a discard, and software drivers clear all of a new buffer. A write past
  // the end grows it, at least doubling, with the bytes before taken from the CPU copy.
  static void SyncBuffer(const std::shared_ptr<Buffer>& buffer, uint32_t minimum = 0) {
    if (!buffer) return;
    auto& b = static_cast<GlBuffer&>(*buffer);
    const uint32_t width = b.Desc().byte_width;
    const uint32_t needed = std::min(width, std::max({b.dirty_end, minimum, kSmallestBufferBytes}));
    if (!b.NeedsUpload() && needed <= b.gl_size) return;
    glBindBuffer(GL_COPY_WRITE_BUFFER, b.name);
    if (b.orphan || needed > b.gl_size) {
      const uint32_t size = b.orphan ? needed : std::min(width, std::max(needed, 2 * b.gl_size));
      glBufferData(GL_COPY_WRITE_BUFFER, size, b.memory.data(), GL_STREAM_DRAW);
      b.gl_size = size;
    } else {
      glBufferSubData(GL_COPY_WRITE_BUFFER, b.dirty_begin, b.dirty_end - b.dirty_begin,
                      b.memory.data() + b.dirty_begin);
    }
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    b.orphan = false;
    b.dirty_begin = b.dirty_end = 0;
  }

  // Where each slot the vertex shader reads has the draw's first vertex in a dynamic buffer's CPU
  // copy. False when a slot cannot be read so: no dynamic buffer, a stride that does not hold the
  // slot's elements, or vertices past the buffer's end.
  bool FindCpuVertices(uint32_t count, uint32_t start, std::array<const uint8_t*, kMaxVertexBuffers>& sources,
                       std::array<uint32_t, kMaxVertexBuffers>& strides) const {
    for (uint32_t mask = used_slots_; mask != 0; mask &= mask - 1) {
      const auto slot = uint32_t(std::countr_zero(mask));
      const VertexBufferBinding& vb = bound_.vertex_buffers[slot];
      if (!vb.buffer || vb.stride < slot_extent_[slot]) return false;
      const auto& b = static_cast<const GlBuffer&>(*vb.buffer);
      if (!b.Shadowed()) return false;
      const uint64_t begin = vb.offset + uint64_t(start) * vb.stride;
      if (begin + uint64_t(count) * vb.stride > b.memory.size()) return false;
      sources[slot] = b.memory.data() + begin;
      strides[slot] = vb.stride;
    }
    return true;
  }

  // Runs after PrepareDraw accepted the draw.
  bool StartBatch(uint32_t count, uint32_t start) {
    if (reads_draw_numbering_) return false;
    std::array<const uint8_t*, kMaxVertexBuffers> sources{};
    std::array<uint32_t, kMaxVertexBuffers> strides{};
    if (!FindCpuVertices(count, start, sources, strides)) return false;
    batch_.Begin(primitive_mode(bound_.topology), attributes_, used_slots_, strides);
    batch_.Add(sources, count);
    return true;
  }

  bool JoinBatch(uint32_t count, uint32_t start) {
    if (batch_.Empty()) return false;
    std::array<const uint8_t*, kMaxVertexBuffers> sources{};
    std::array<uint32_t, kMaxVertexBuffers> strides{};
    if (!FindCpuVertices(count, start, sources, strides)) return false;
    if (!batch_.Takes(primitive_mode(bound_.topology), strides, count)) return false;
    batch_.Add(sources, count);
    return true;
  }

  Program FindOrLinkProgram() {
    const auto& vs = static_cast<const GlVertexShader&>(*bound_.vertex_shader);
    const auto& ps = static_cast<const GlPixelShader&>(*bound_.pixel_shader);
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
      BindBlocks(program, vs.Desc().constant_buffers, 0);
      BindBlocks(program, ps.Desc().constant_buffers, kMaxConstantBuffers);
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
      glUseProgram(current_program_);
    }
    const bool reads_draw_numbering = vs.Desc().source.find("gl_VertexID") != std::string::npos ||
                                      ps.Desc().source.find("gl_PrimitiveID") != std::string::npos;
    programs_.push_back({vs.id, ps.id, program, reads_draw_numbering});
    return programs_.back();
  }

  // Binds the uniform blocks of one stage; a block the vertex stage already bound keeps its binding.
  void BindBlocks(GLuint program, const std::vector<ShaderSlot>& blocks, uint32_t first_binding) {
    const auto& vs_blocks = bound_.vertex_shader->Desc().constant_buffers;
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

  // Matches the input layout to the vertex shader's inputs (input i is attribute location i). False
  // when the layout does not feed the shader.
  bool MatchAttributes() {
    attributes_.clear();
    used_slots_ = 0;
    slot_extent_.fill(0);
    const VertexShaderDesc& vs = bound_.vertex_shader->Desc();
    std::vector<size_t> element_of_input;
    if (!vs.inputs.empty()) {
      if (!bound_.input_layout) return false;
      if (!MatchInputLayout(bound_.input_layout->Elements(), vs.inputs, &element_of_input).empty())
        return false;
    }
    for (size_t i = 0; i < vs.inputs.size(); ++i) {
      const InputElement& e = bound_.input_layout->Elements()[element_of_input[i]];
      const AttributeFormat f = attribute_format(e.format);
      attributes_.push_back(
          {GLuint(i), e.input_slot, e.byte_offset, f.size, f.type, f.normalized, f.integer});
      used_slots_ |= 1u << e.input_slot;
      slot_extent_[e.input_slot] =
          std::max(slot_extent_[e.input_slot], e.byte_offset + FormatBytes(e.format));
    }
    return true;
  }

  struct SlotSource {
    GLuint buffer;  // 0: the inputs of the slot read (0, 0, 0, 1)
    uint32_t offset;
    uint32_t stride;
  };

  template <class SourceOfSlot>
  void PointAttributes(const std::vector<AttributeSource>& attributes, SourceOfSlot source_of_slot) {
    for (const AttributeSource& a : attributes) {
      const SlotSource source = source_of_slot(a.slot);
      if (source.buffer == 0) {
        glDisableVertexAttribArray(a.location);
        glVertexAttrib4f(a.location, 0.0f, 0.0f, 0.0f, 1.0f);
        continue;
      }
      glBindBuffer(GL_ARRAY_BUFFER, source.buffer);
      const auto* pointer = reinterpret_cast<const void*>(uintptr_t(source.offset) + a.byte_offset);
      if (a.integer) {
        glVertexAttribIPointer(a.location, a.size, a.type, GLsizei(source.stride), pointer);
      } else {
        glVertexAttribPointer(a.location, a.size, a.type, a.normalized, GLsizei(source.stride), pointer);
      }
      glEnableVertexAttribArray(a.location);
    }
    for (size_t i = attributes.size(); i < enabled_attributes_; ++i) glDisableVertexAttribArray(GLuint(i));
    enabled_attributes_ = attributes.size();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }

  // Makes the pending clears of sampled textures. A view's mip range is texture state in GL: set it
  // whenever another range was last applied.
  void PrepareSampledTextures() {
    for (uint32_t slot = 0; slot < kMaxShaderResources; ++slot) {
      const auto& view = bound_.ps_resources[slot];
      if (!view || !view->Texture()) continue;
      auto& t = gl_texture(view->Texture());
      MakePendingClear(t);
      const uint32_t base = view->Desc().most_detailed_mip;
      const uint32_t max = base + view->Desc().mip_levels - 1;
      if (t.base_level == base && t.max_level == max) continue;
      glActiveTexture(GL_TEXTURE0 + slot);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, GLint(base));
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(max));
      t.base_level = base;
      t.max_level = max;
    }
  }

  void BindUniformBuffer(uint32_t binding, const std::shared_ptr<Buffer>& buffer) {
    const bool usable = buffer && (buffer->Desc().bind_flags & BindConstantBuffer);
    glBindBufferBase(GL_UNIFORM_BUFFER, binding, usable ? buffer_name(buffer) : 0);
  }

  void ApplyRasterizer() {
    const RasterizerDesc d = bound_.rasterizer ? bound_.rasterizer->Desc() : RasterizerDesc{};
    glPolygonMode(GL_FRONT_AND_BACK, d.fill == FillMode::Wireframe ? GL_LINE : GL_FILL);
    if (d.cull == CullMode::None) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      glCullFace(d.cull == CullMode::Front ? GL_FRONT : GL_BACK);
    }
    glFrontFace(d.front_counter_clockwise != winding_mirrored_ ? GL_CCW : GL_CW);
    set_capability(GL_POLYGON_OFFSET_FILL, d.depth_bias != 0 || d.slope_scaled_depth_bias != 0.0f);
    glPolygonOffset(d.slope_scaled_depth_bias, float(d.depth_bias));
    set_capability(GL_DEPTH_CLAMP, !d.depth_clip_enable);
    set_capability(GL_SCISSOR_TEST, d.scissor_enable);
  }

  void ApplyBlend() {
    const BlendDesc d = bound_.blend ? bound_.blend->Desc() : BlendDesc{};
    set_capability(GL_BLEND, d.enable);
    glBlendFuncSeparate(blend_factor(d.src), blend_factor(d.dest), blend_factor(d.src_alpha),
                        blend_factor(d.dest_alpha));
    glBlendEquationSeparate(blend_op(d.op), blend_op(d.op_alpha));
    glColorMask((d.write_mask & ColorWriteRed) != 0, (d.write_mask & ColorWriteGreen) != 0,
                (d.write_mask & ColorWriteBlue) != 0, (d.write_mask & ColorWriteAlpha) != 0);
    const auto& f = bound_.blend_factor;
    glBlendColor(f[0], f[1], f[2], f[3]);
  }

  void ApplyDepthStencil() {
    const DepthStencilDesc d = bound_.depth_stencil ? bound_.depth_stencil->Desc() : DepthStencilDesc{};
    set_capability(GL_DEPTH_TEST, d.depth_enable);
    glDepthMask(d.depth_write ? GL_TRUE : GL_FALSE);
    glDepthFunc(CompareFunc(d.depth_func));
    set_capability(GL_STENCIL_TEST, d.stencil_enable);
    const GLint ref = GLint(bound_.stencil_ref & 0xFF);
    for (auto [face, f] : {std::pair{GL_FRONT, d.front_face}, std::pair{GL_BACK, d.back_face}}) {
      glStencilFuncSeparate(face, CompareFunc(f.func), ref, d.stencil_read_mask);
      glStencilOpSeparate(face, stencil_op(f.fail), stencil_op(f.depth_fail), stencil_op(f.pass));
    }
    glStencilMask(d.stencil_write_mask);
  }

  void ApplyRenderTargets() {
    glBindFramebuffer(GL_FRAMEBUFFER, draw_fbo_);
    const auto& target = bound_.render_target;
    const auto& depth = bound_.depth_stencil_view;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           target ? texture_name(target->Texture()) : 0, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D,
                           depth ? texture_name(depth->Texture()) : 0, 0);
    glDrawBuffer(target ? GL_COLOR_ATTACHMENT0 : GL_NONE);
    glReadBuffer(target ? GL_COLOR_ATTACHMENT0 : GL_NONE);
    framebuffer_complete_ =
        (target || depth) && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }

  // The scratch framebuffer serves clears, copies and present; FinishScratch empties it again and
  // puts back what those operations changed.
  void AttachScratch(GLenum target, Texture2D* color, Texture2D* depth, uint32_t mip) {
    glBindFramebuffer(target, scratch_fbo_);
    glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color ? texture_name_of(*color) : 0,
                           GLint(mip));
    glFramebufferTexture2D(target, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D,
                           depth ? texture_name_of(*depth) : 0, 0);
    if (target == GL_DRAW_FRAMEBUFFER) {
      glDrawBuffer(color ? GL_COLOR_ATTACHMENT0 : GL_NONE);
    } else {
      glReadBuffer(color ? GL_COLOR_ATTACHMENT0 : GL_NONE);
    }
  }

  void FinishScratch() {
    glBindFramebuffer(GL_FRAMEBUFFER, scratch_fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, draw_fbo_);
    RestoreMasks();
  }

  // Puts back the write masks and scissor test OpenAllMasks changed.
  void RestoreMasks() {
    ApplyBlend();
    ApplyDepthStencil();
    ApplyRasterizer();
  }

  // Whether a clear of `color` or `depth` (mip 0) can go through the draw framebuffer as it is bound,
  // instead of the scratch one. Software drivers end their batch of work at every change of
  // framebuffer and hand it to their worker threads, which costs the game thread more than the clear
  // itself; clears into the bound framebuffer also merge into one pass. The other attachment must
  // have the same size, or the framebuffer's area would be smaller than the texture being cleared.
  bool DrawFramebufferHolds(Texture2D* color, Texture2D* depth) const {
    if (!framebuffer_complete_) return false;
    const auto& bound_color = bound_.render_target;
    const auto& bound_depth = bound_.depth_stencil_view;
    Texture2D* held_color = bound_color ? bound_color->Texture().get() : nullptr;
    Texture2D* held_depth = bound_depth ? bound_depth->Texture().get() : nullptr;
    if (color && color != held_color) return false;
    if (depth && depth != held_depth) return false;
    if (held_color && held_depth) {
      const auto &c = held_color->Desc(), &d = held_depth->Desc();
      if (c.width != d.width || c.height != d.height) return false;
    }
    return true;
  }

  // Makes a clear that waits in the texture (GlTexture::PendingClear), through the draw framebuffer when
  // it holds the texture. Runs after Flush, so that the texture has its GL storage.
  void MakePendingClear(GlTexture& texture) {
    if (!texture.pending_clear.Any()) return;
    const GlTexture::PendingClear clear = texture.pending_clear;
    texture.pending_clear = {};
    GlTexture* color = clear.color ? &texture : nullptr;
    GlTexture* depth = clear.color ? nullptr : &texture;
    const bool direct = DrawFramebufferHolds(color, depth);
    if (!direct) AttachScratch(GL_DRAW_FRAMEBUFFER, color, depth, 0);
    OpenAllMasks();
    const GLint stencil = clear.stencil_value;
    if (clear.color) {
      glClearBufferfv(GL_COLOR, 0, clear.rgba.data());
    } else if (clear.depth && clear.stencil) {
      glClearBufferfi(GL_DEPTH_STENCIL, 0, clear.depth_value, stencil);
    } else if (clear.depth) {
      glClearBufferfv(GL_DEPTH, 0, &clear.depth_value);
    } else {
      glClearBufferiv(GL_STENCIL, 0, &stencil);
    }
    direct ? RestoreMasks() : FinishScratch();
  }

  void ApplyScissorRect() {
    const Rect& r = bound_.scissor;
    glScissor(r.left, r.top, r.right > r.left ? r.right - r.left : 0,
              r.bottom > r.top ? r.bottom - r.top : 0);
  }

  static GLuint texture_name_of(Texture2D& texture) { return static_cast<GlTexture&>(texture).name; }

  // Clears and present ignore write masks and the scissor rectangle.
  static void OpenAllMasks() {
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
  }

  void Upload(GlTexture& texture, uint32_t mip, const SubresourceData& data) {
    glActiveTexture(kScratchTextureUnit);
    glBindTexture(GL_TEXTURE_2D, texture.name);
    UploadMip(texture, mip, data, false);
    glBindTexture(GL_TEXTURE_2D, 0);
  }

  std::shared_ptr<GlShared> shared_;
  GLuint vao_ = 0, draw_fbo_ = 0, scratch_fbo_ = 0, default_sampler_ = 0;
  std::vector<Program> programs_;
  GLuint current_program_ = 0;
  bool program_dirty_ = true;
  bool attributes_dirty_ = true;
  bool layout_dirty_ = true;
  bool layout_matched_ = false;
  bool reads_draw_numbering_ = false;
  // What the bound input layout feeds the bound vertex shader: attributes, the slots they read and
  // the bytes of a vertex each slot's elements span.
  std::vector<AttributeSource> attributes_;
  uint32_t used_slots_ = 0;
  std::array<uint32_t, kMaxVertexBuffers> slot_extent_{};
  DrawBatch batch_;
  std::array<StreamBuffer, kMaxVertexBuffers> stream_buffers_{};
  // Constant buffers keep at least this much GL storage, so that every block a linked program
  // declares is backed.
  uint32_t largest_uniform_block_ = 0;
  StreamBuffer index_stream_;
  bool framebuffer_complete_ = false;
  bool winding_mirrored_ = false;
  bool window_stores_bytes_ = false;
  // The 4-byte texel GL stored for a clear colour, as the last read-back of a cleared texture found it.
  struct ClearedTexel {
    Format format = Format::Unknown;
    std::array<float, 4> rgba{};
    std::array<uint8_t, 4> bytes{};
  } cleared_texel_;
  size_t enabled_attributes_ = 0;
};

std::shared_ptr<Context> MakeImmediateContext(std::shared_ptr<GlShared> shared) {
  return std::make_shared<GlImmediateContext>(std::move(shared));
}

void SubmitPendingDraws(Context& context) { static_cast<GlImmediateContext&>(context).SubmitPendingDraws(); }

void PresentBackBuffer(Context& context, GlTexture& back_buffer, int window_width, int window_height,
                       bool stretch) {
  static_cast<GlImmediateContext&>(context).Present(back_buffer, window_width, window_height, stretch);
}

}  // namespace vemra::gpu::gl
