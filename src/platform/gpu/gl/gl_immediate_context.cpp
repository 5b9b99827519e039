// The core of the GL immediate context: binding state, drawing (held-back draws included), clears
// and present. Transfers, the program cache and the translation tables live beside it (see
// gl_immediate_context.h).
//
// Sections:
//   Helpers
//   Construction
//   Binding                             Apply: what each binding call does to GL
//   Draws                               program, attributes and textures a draw needs
//   Held-back draws                     runs of draws from CPU copies submitted as one (DrawBatch)
//   Fixed-function state                rasterizer, blend, depth-stencil, render targets, masks
//   Clears and the scratch framebuffer  clears wait in textures until something reads them
//   Present
//   Entry points for the device and swap chain

#include "platform/gpu/gl/gl_immediate_context.h"

#include "platform/gpu/validation.h"

#include <algorithm>
#include <bit>

namespace vemra::gpu::gl {

// ---- Helpers ----

namespace {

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

GLuint buffer_name(const std::shared_ptr<Buffer>& buffer) {
  return buffer ? static_cast<const GlBuffer&>(*buffer).name : 0;
}

GLuint texture_name(const std::shared_ptr<Texture2D>& texture) {
  return texture ? static_cast<const GlTexture&>(*texture).name : 0;
}

GlTexture& gl_texture(const std::shared_ptr<Texture2D>& texture) { return static_cast<GlTexture&>(*texture); }

GLuint texture_name_of(Texture2D& texture) { return static_cast<GlTexture&>(texture).name; }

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

// ---- Construction ----

GlImmediateContext::GlImmediateContext(std::shared_ptr<GlShared> shared) : shared_(std::move(shared)) {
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

GlImmediateContext::~GlImmediateContext() {
  bound_ = BoundState{};
  if (!shared_->Context().IsCurrent()) shared_->Context().MakeCurrent();
  programs_.DeleteAll();
  for (const StreamBuffer& stream : stream_buffers_) glDeleteBuffers(1, &stream.name);
  glDeleteBuffers(1, &index_stream_.name);
  glDeleteSamplers(1, &default_sampler_);
  glDeleteFramebuffers(1, &scratch_fbo_);
  glDeleteFramebuffers(1, &draw_fbo_);
  glDeleteVertexArrays(1, &vao_);
}

// ---- Binding ----

void GlImmediateContext::Apply(Binding binding, uint32_t slot) {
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

// ---- Draws ----

void GlImmediateContext::Draw(uint32_t vertex_count, uint32_t start_vertex) {
  if (vertex_count == 0 || JoinBatch(vertex_count, start_vertex)) return;
  SubmitPendingDraws();
  if (!PrepareDraw()) return;
  SyncUniformBuffers();
  if (StartBatch(vertex_count, start_vertex)) return;
  PrepareVertexBuffers();
  glDrawArrays(GlPrimitiveMode(bound_.topology), GLint(start_vertex), GLsizei(vertex_count));
}

void GlImmediateContext::DrawIndexed(uint32_t index_count, uint32_t start_index, int32_t base_vertex) {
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
  glDrawElementsBaseVertex(GlPrimitiveMode(bound_.topology), GLsizei(index_count),
                           wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(first),
                           base_vertex);
}

// Runs the work other threads left for the GL thread, and drops the programs of shaders that died.
void GlImmediateContext::Flush() {
  for (uint64_t dead : shared_->Flush()) {
    if (programs_.ForgetShader(dead, current_program_)) current_program_ = 0;
  }
}

bool GlImmediateContext::PrepareDraw() {
  Flush();
  if (!bound_.vertex_shader || !bound_.pixel_shader || !framebuffer_complete_) return false;
  if (GlPrimitiveMode(bound_.topology) == GL_NONE) return false;
  if (program_dirty_) {
    const auto& vs = static_cast<const GlVertexShader&>(*bound_.vertex_shader);
    const auto& ps = static_cast<const GlPixelShader&>(*bound_.pixel_shader);
    const ProgramCache::Program program = programs_.FindOrLink(vs, ps, current_program_);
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

template <class SourceOfSlot>
void GlImmediateContext::PointAttributes(const std::vector<AttributeSource>& attributes,
                                         SourceOfSlot source_of_slot) {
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

// Before a draw that reads the bound vertex buffers from GL.
void GlImmediateContext::PrepareVertexBuffers() {
  for (const auto& vb : bound_.vertex_buffers) SyncBuffer(vb.buffer);
  if (!attributes_dirty_) return;
  PointAttributes(attributes_, [&](uint32_t slot) {
    const VertexBufferBinding& vb = bound_.vertex_buffers[slot];
    return SlotSource{buffer_name(vb.buffer), vb.offset, vb.stride};
  });
  attributes_dirty_ = false;
}

void GlImmediateContext::SyncUniformBuffers() {
  for (const auto& buffer : bound_.vs_constant_buffers) SyncBuffer(buffer, programs_.LargestUniformBlock());
  for (const auto& buffer : bound_.ps_constant_buffers) SyncBuffer(buffer, programs_.LargestUniformBlock());
}

// Matches the input layout to the vertex shader's inputs (input i is attribute location i). False
// when the layout does not feed the shader.
bool GlImmediateContext::MatchAttributes() {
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
    const AttributeFormat f = GlAttributeFormat(e.format);
    attributes_.push_back({GLuint(i), e.input_slot, e.byte_offset, f.size, f.type, f.normalized, f.integer});
    used_slots_ |= 1u << e.input_slot;
    slot_extent_[e.input_slot] = std::max(slot_extent_[e.input_slot], e.byte_offset + FormatBytes(e.format));
  }
  return true;
}

// Makes the pending clears of sampled textures. A view's mip range is texture state in GL: set it
// whenever another range was last applied.
void GlImmediateContext::PrepareSampledTextures() {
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

// ---- Held-back draws ----

// Leaves the stream bound to `target`.
template <class T>
void GlImmediateContext::UploadStream(GLenum target, StreamBuffer& stream, std::span<const T> data) {
  const size_t bytes = data.size() * sizeof(T);
  if (stream.name == 0) glGenBuffers(1, &stream.name);
  glBindBuffer(target, stream.name);
  if (bytes > stream.capacity) {
    stream.capacity = std::max(bytes, stream.capacity * 2);
    glBufferData(target, GLsizeiptr(stream.capacity), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(target, 0, GLsizeiptr(bytes), data.data());
}

// Held-back draws: see DrawBatch. A draw is held back when every vertex it reads lies in a dynamic
// buffer's CPU copy; it joins the pending batch when nothing GL sees has changed since the batch
// began (every such change submits the batch first) and its topology and strides match.
void GlImmediateContext::SubmitPendingDraws() {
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

// Where each slot the vertex shader reads has the draw's first vertex in a dynamic buffer's CPU
// copy. False when a slot cannot be read so: no dynamic buffer, a stride that does not hold the
// slot's elements, or vertices past the buffer's end.
bool GlImmediateContext::FindCpuVertices(uint32_t count, uint32_t start,
                                         std::array<const uint8_t*, kMaxVertexBuffers>& sources,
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
bool GlImmediateContext::StartBatch(uint32_t count, uint32_t start) {
  if (reads_draw_numbering_) return false;
  std::array<const uint8_t*, kMaxVertexBuffers> sources{};
  std::array<uint32_t, kMaxVertexBuffers> strides{};
  if (!FindCpuVertices(count, start, sources, strides)) return false;
  batch_.Begin(GlPrimitiveMode(bound_.topology), attributes_, used_slots_, strides);
  batch_.Add(sources, count);
  return true;
}

bool GlImmediateContext::JoinBatch(uint32_t count, uint32_t start) {
  if (batch_.Empty()) return false;
  std::array<const uint8_t*, kMaxVertexBuffers> sources{};
  std::array<uint32_t, kMaxVertexBuffers> strides{};
  if (!FindCpuVertices(count, start, sources, strides)) return false;
  if (!batch_.Takes(GlPrimitiveMode(bound_.topology), strides, count)) return false;
  batch_.Add(sources, count);
  return true;
}

// ---- Fixed-function state ----

void GlImmediateContext::BindUniformBuffer(uint32_t binding, const std::shared_ptr<Buffer>& buffer) {
  const bool usable = buffer && (buffer->Desc().bind_flags & BindConstantBuffer);
  glBindBufferBase(GL_UNIFORM_BUFFER, binding, usable ? buffer_name(buffer) : 0);
}

void GlImmediateContext::ApplyRasterizer() {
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

void GlImmediateContext::ApplyBlend() {
  const BlendDesc d = bound_.blend ? bound_.blend->Desc() : BlendDesc{};
  set_capability(GL_BLEND, d.enable);
  glBlendFuncSeparate(GlBlendFactor(d.src), GlBlendFactor(d.dest), GlBlendFactor(d.src_alpha),
                      GlBlendFactor(d.dest_alpha));
  glBlendEquationSeparate(GlBlendOp(d.op), GlBlendOp(d.op_alpha));
  glColorMask((d.write_mask & ColorWriteRed) != 0, (d.write_mask & ColorWriteGreen) != 0,
              (d.write_mask & ColorWriteBlue) != 0, (d.write_mask & ColorWriteAlpha) != 0);
  const auto& f = bound_.blend_factor;
  glBlendColor(f[0], f[1], f[2], f[3]);
}

void GlImmediateContext::ApplyDepthStencil() {
  const DepthStencilDesc d = bound_.depth_stencil ? bound_.depth_stencil->Desc() : DepthStencilDesc{};
  set_capability(GL_DEPTH_TEST, d.depth_enable);
  glDepthMask(d.depth_write ? GL_TRUE : GL_FALSE);
  glDepthFunc(GlCompareFunc(d.depth_func));
  set_capability(GL_STENCIL_TEST, d.stencil_enable);
  const GLint ref = GLint(bound_.stencil_ref & 0xFF);
  for (auto [face, f] : {std::pair{GL_FRONT, d.front_face}, std::pair{GL_BACK, d.back_face}}) {
    glStencilFuncSeparate(face, GlCompareFunc(f.func), ref, d.stencil_read_mask);
    glStencilOpSeparate(face, GlStencilOp(f.fail), GlStencilOp(f.depth_fail), GlStencilOp(f.pass));
  }
  glStencilMask(d.stencil_write_mask);
}

void GlImmediateContext::ApplyRenderTargets() {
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

void GlImmediateContext::ApplyScissorRect() {
  const Rect& r = bound_.scissor;
  glScissor(r.left, r.top, r.right > r.left ? r.right - r.left : 0, r.bottom > r.top ? r.bottom - r.top : 0);
}

// Puts back the write masks and scissor test OpenAllMasks changed.
void GlImmediateContext::RestoreMasks() {
  ApplyBlend();
  ApplyDepthStencil();
  ApplyRasterizer();
}

// Clears and present ignore write masks and the scissor rectangle.
void GlImmediateContext::OpenAllMasks() {
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
}

// ---- Clears and the scratch framebuffer ----

// Clears only note their values in the texture (GlTexture::PendingClear); held-back draws into it
// go first.
void GlImmediateContext::ClearRenderTargetView(RenderTargetView& target, const std::array<float, 4>& color) {
  SubmitPendingDraws();
  GlTexture::PendingClear& clear = gl_texture(target.Texture()).pending_clear;
  clear.color = true;
  clear.rgba = color;
}

void GlImmediateContext::ClearDepthStencilView(DepthStencilView& view, uint32_t flags, float depth,
                                               uint8_t stencil) {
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

// The scratch framebuffer serves clears, copies and present; FinishScratch empties it again and
// puts back what those operations changed.
void GlImmediateContext::AttachScratch(GLenum target, Texture2D* color, Texture2D* depth, uint32_t mip) {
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

void GlImmediateContext::FinishScratch() {
  glBindFramebuffer(GL_FRAMEBUFFER, scratch_fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, draw_fbo_);
  RestoreMasks();
}

// Whether a clear of `color` or `depth` (mip 0) can go through the draw framebuffer as it is bound,
// instead of the scratch one. Software drivers end their batch of work at every change of
// framebuffer and hand it to their worker threads, which costs the game thread more than the clear
// itself; clears into the bound framebuffer also merge into one pass. The other attachment must
// have the same size, or the framebuffer's area would be smaller than the texture being cleared.
bool GlImmediateContext::DrawFramebufferHolds(Texture2D* color, Texture2D* depth) const {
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
void GlImmediateContext::MakePendingClear(GlTexture& texture) {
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

// ---- Present ----

void GlImmediateContext::Present(GlTexture& back_buffer, int window_width, int window_height, bool stretch) {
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

// ---- Entry points for the device and swap chain ----

std::shared_ptr<Context> MakeImmediateContext(std::shared_ptr<GlShared> shared) {
  return std::make_shared<GlImmediateContext>(std::move(shared));
}

void SubmitPendingDraws(Context& context) { static_cast<GlImmediateContext&>(context).SubmitPendingDraws(); }

void PresentBackBuffer(Context& context, GlTexture& back_buffer, int window_width, int window_height,
                       bool stretch) {
  static_cast<GlImmediateContext&>(context).Present(back_buffer, window_width, window_height, stretch);
}

}  // namespace vemra::gpu::gl
