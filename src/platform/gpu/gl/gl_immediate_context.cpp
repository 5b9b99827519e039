// The core of the GL immediate context: binding state, drawing, clears and present. Held-back draws,
// transfers, the program cache and the translation tables live beside it (see gl_immediate_context.h).
//
// Sections:
//   Helpers
//   Construction
//   Binding                             Apply: what each binding call does to GL
//   Draws                               program, attributes and textures a draw needs
//   Held-back draws                     the context's part of them: submit, quads, batch textures
//   Fixed-function state                rasterizer, blend, depth-stencil, render targets, masks
//   Clears and the scratch framebuffer  clears wait in textures until something reads them
//   The back buffer in the window
//   Present
//   Entry points for the device and swap chain

#include "platform/gpu/gl/gl_immediate_context.h"

#include "platform/gpu/gl/gl_window_probe.h"

#include "platform/gpu/validation.h"

#include <algorithm>
#include <cstring>

namespace vemra::gpu::gl {

// ---- Helpers ----

namespace {

void SetCapability(GLenum capability, bool on) {
  if (on) {
    glEnable(capability);
  } else {
    glDisable(capability);
  }
}

bool IsStrip(PrimitiveTopology topology) {
  return topology == PrimitiveTopology::LineStrip || topology == PrimitiveTopology::TriangleStrip;
}

GLuint BufferName(const std::shared_ptr<Buffer>& buffer) {
  return buffer ? static_cast<const GlBuffer&>(*buffer).name : 0;
}

GlTexture& AsGlTexture(const std::shared_ptr<Texture2D>& texture) {
  return static_cast<GlTexture&>(*texture);
}

GLuint TextureNameOf(Texture2D& texture) { return static_cast<GlTexture&>(texture).name; }

// Whether each colour channel of the window's framebuffer (bound as 0) stores 8 bits, alpha 8 or (unless
// `withAlpha`) none.
bool WindowStoresBytes(bool withAlpha) {
  for (GLenum buffer : {GL_BACK_LEFT, GL_FRONT_LEFT}) {
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint bits[4] = {};
    const GLenum names[4] = {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                             GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE};
    for (int i = 0; i < 4; ++i)
      glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, buffer, names[i], &bits[i]);
    if (glGetError() != GL_NO_ERROR) continue;
    return bits[0] == 8 && bits[1] == 8 && bits[2] == 8 && (bits[3] == 8 || (bits[3] == 0 && !withAlpha));
  }
  while (glGetError() != GL_NO_ERROR) {
  }  // a refused query is no fault of the caller's
  return false;
}

}  // namespace

// ---- Construction ----

GlImmediateContext::GlImmediateContext(std::shared_ptr<GlShared> shared)
    : shared_(std::move(shared)),
      held_(shared_->Caps(), bound_, inputs_, programs_),
      frame_(shared_->Caps().handOverVertices) {
  windowStoresBytes_ = WindowStoresBytes(false);
  windowMatchesBytes_ = WindowStoresBytes(true);
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenFramebuffers(1, &drawFbo_);
  glGenFramebuffers(1, &scratchFbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
  glGenSamplers(1, &defaultSampler_);
  ConfigureSampler(defaultSampler_, SamplerDesc{});
  CreateNullViewTexture();
  if (shared_->Caps().clipControl) glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  // The shader remap flips y before GL computes facing, so Direct3D's clockwise arrives as
  // counter-clockwise; clip control's upper-left origin inverts the facing rule itself, so there
  // clockwise stays clockwise.
  windingMirrored_ = !shared_->Caps().clipControl;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  ClearState();
}

// Direct3D samples (0, 0, 0, 0) through a null view; GL's texture 0 is incomplete and samples alpha 1.
// Unbound registers get a texture of that one texel instead.
void GlImmediateContext::CreateNullViewTexture() {
  const uint8_t transparentBlack[4] = {0, 0, 0, 0};
  glGenTextures(1, &nullViewTexture_);
  glActiveTexture(kScratchTextureUnit);
  glBindTexture(GL_TEXTURE_2D, nullViewTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, transparentBlack);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

GlImmediateContext::~GlImmediateContext() {
  bound_ = BoundState{};
  uniformBuffers_ = {};
  if (!shared_->Context().IsCurrent()) shared_->Context().MakeCurrent();
  programs_.DeleteAll();
  held_.DeleteStreams();
  glDeleteSamplers(1, &defaultSampler_);
  glDeleteTextures(1, &nullViewTexture_);
  glDeleteFramebuffers(1, &scratchFbo_);
  glDeleteFramebuffers(1, &drawFbo_);
  glDeleteVertexArrays(1, &vao_);
}

// ---- Binding ----

void GlImmediateContext::Apply(Binding binding, uint32_t slot) {
  // Vertex buffers, topology and index buffer reach GL only at draw time, where a held-back batch
  // checks them; every other change must not reach the batch's draws.
  const bool drawTime =
      binding == Binding::VertexBuffer || binding == Binding::Topology || binding == Binding::IndexBuffer;
  // Binding the constant buffer GL already has (a rewrite binds it again) changes nothing GL sees.
  if (binding == Binding::VSConstantBuffer && uniformBuffers_[slot] == bound_.vsConstantBuffers[slot]) return;
  if (binding == Binding::PSConstantBuffer &&
      uniformBuffers_[kMaxConstantBuffers + slot] == bound_.psConstantBuffers[slot])
    return;
  if (binding == Binding::PSShaderResource && slot == 0 && JoinBatchTexture()) {
    frame_.CountStateChange();
    return;
  }
  if (!drawTime) {
    SubmitPendingDraws();
    frame_.CountStateChange();
  }
  switch (binding) {
    case Binding::VertexBuffer: attributesDirty_ = true; break;
    case Binding::Topology:
    case Binding::IndexBuffer: break;
    case Binding::InputLayout: layoutDirty_ = true; break;
    case Binding::VertexShader:
      programDirty_ = true;
      layoutDirty_ = true;
      break;
    case Binding::PixelShader: programDirty_ = true; break;
    case Binding::VSConstantBuffer: BindUniformBuffer(slot, bound_.vsConstantBuffers[slot]); break;
    case Binding::PSConstantBuffer:
      BindUniformBuffer(kMaxConstantBuffers + slot, bound_.psConstantBuffers[slot]);
      break;
    case Binding::PSShaderResource: {
      Flush();  // the view's texture may still wait for its GL storage
      const GLuint name = bound_.psResources[slot] ? TextureName(bound_.psResources[slot]->Texture()) : 0;
      glActiveTexture(GL_TEXTURE0 + slot);
      glBindTexture(GL_TEXTURE_2D, name != 0 ? name : nullViewTexture_);
      break;
    }
    case Binding::PSSampler: {
      const auto& sampler = bound_.psSamplers[slot];
      glBindSampler(slot, sampler ? static_cast<const GlSampler&>(*sampler).name : defaultSampler_);
      break;
    }
    case Binding::Rasterizer: ApplyRasterizer(); break;
    case Binding::Viewport: ApplyViewport(); break;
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

void GlImmediateContext::Draw(uint32_t vertexCount, uint32_t startVertex) {
  if (vertexCount == 0 || held_.Join(vertexCount, startVertex)) return;
  SubmitPendingDraws();
  if (!PrepareDraw()) return;
  SyncUniformBuffers();
  if (!readsDrawNumbering_ && held_.Start(vertexCount, startVertex, currentProgram_, defaultSampler_)) return;
  PrepareVertexBuffers();
  glDrawArrays(GlPrimitiveMode(bound_.topology), GLint(startVertex), GLsizei(vertexCount));
  frame_.CountDraw(vertexCount);
}

void GlImmediateContext::DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) {
  Flush();  // an index buffer made on another thread gets its GL name here
  const IndexBufferBinding& ib = bound_.indexBuffer;
  if (!ib.buffer || BufferName(ib.buffer) == 0) return;
  if (ib.format != Format::R16_UInt && ib.format != Format::R32_UInt) return;
  SubmitPendingDraws();
  if (!PrepareDraw()) return;
  SyncUniformBuffers();
  PrepareVertexBuffers();
  SyncBuffer(ib.buffer);
  const bool wide = ib.format == Format::R32_UInt;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, BufferName(ib.buffer));
  // Direct3D cuts strips at the all-ones index and treats it as an ordinary index in lists.
  if (IsStrip(bound_.topology)) {
    glEnable(GL_PRIMITIVE_RESTART);
    glPrimitiveRestartIndex(wide ? 0xFFFFFFFFu : 0xFFFFu);
  } else {
    glDisable(GL_PRIMITIVE_RESTART);
  }
  const uintptr_t first = ib.offset + uintptr_t(startIndex) * (wide ? 4 : 2);
  glDrawElementsBaseVertex(GlPrimitiveMode(bound_.topology), GLsizei(indexCount),
                           wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(first),
                           baseVertex);
  frame_.CountDraw(indexCount);
}

// Runs the work other threads left for the GL thread, and drops the programs of shaders that died.
void GlImmediateContext::Flush() {
  for (uint64_t dead : shared_->Flush()) {
    if (programs_.ForgetShader(dead, currentProgram_)) currentProgram_ = 0;
  }
}

bool GlImmediateContext::PrepareDraw() {
  Flush();
  if (!bound_.vertexShader || !bound_.pixelShader || !framebufferComplete_) return false;
  if (GlPrimitiveMode(bound_.topology) == GL_NONE) return false;
  if (programDirty_) {
    const auto& vs = static_cast<const GlVertexShader&>(*bound_.vertexShader);
    const auto& ps = static_cast<const GlPixelShader&>(*bound_.pixelShader);
    const ProgramCache::Program program = programs_.FindOrLink(vs, ps, currentProgram_);
    if (program.name != currentProgram_) glUseProgram(program.name);
    currentProgram_ = program.name;
    programDirty_ = false;
    readsDrawNumbering_ = program.readsDrawNumbering;
    readsWindowPosition_ = program.readsWindowPosition;
  }
  if (currentProgram_ == 0) return false;
  if (layoutDirty_) {
    layoutMatched_ = MatchAttributes();
    layoutDirty_ = false;
    attributesDirty_ = true;
  }
  if (!layoutMatched_) return false;
  MakeTargetClears();
  PrepareSampledTextures();
  return true;
}

template <class SourceOfSlot>
void GlImmediateContext::PointAttributes(const std::vector<AttributeSource>& attributes,
                                         SourceOfSlot sourceOfSlot) {
  for (const AttributeSource& a : attributes) {
    const SlotSource source = sourceOfSlot(a.slot);
    if (source.buffer == 0) {
      glDisableVertexAttribArray(a.location);
      glVertexAttrib4f(a.location, 0.0f, 0.0f, 0.0f, 1.0f);
      continue;
    }
    glBindBuffer(GL_ARRAY_BUFFER, source.buffer);
    const auto* pointer = reinterpret_cast<const void*>(uintptr_t(source.offset) + a.byteOffset);
    if (a.integer) {
      glVertexAttribIPointer(a.location, a.size, a.type, GLsizei(source.stride), pointer);
    } else {
      glVertexAttribPointer(a.location, a.size, a.type, a.normalized, GLsizei(source.stride), pointer);
    }
    glEnableVertexAttribArray(a.location);
  }
  for (size_t i = attributes.size(); i < enabledAttributes_; ++i) glDisableVertexAttribArray(GLuint(i));
  enabledAttributes_ = attributes.size();
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Before a draw that reads the bound vertex buffers from GL.
void GlImmediateContext::PrepareVertexBuffers() {
  for (const auto& vb : bound_.vertexBuffers) SyncBuffer(vb.buffer);
  if (!attributesDirty_) return;
  PointAttributes(inputs_.attributes, [&](uint32_t slot) {
    const VertexBufferBinding& vb = bound_.vertexBuffers[slot];
    return SlotSource{BufferName(vb.buffer), vb.offset, vb.stride};
  });
  attributesDirty_ = false;
}

void GlImmediateContext::SyncUniformBuffers() {
  for (const auto& buffer : bound_.vsConstantBuffers) SyncBuffer(buffer, programs_.LargestUniformBlock());
  for (const auto& buffer : bound_.psConstantBuffers) SyncBuffer(buffer, programs_.LargestUniformBlock());
}

// Matches the input layout to the vertex shader's inputs (input i is attribute location i). False
// when the layout does not feed the shader.
bool GlImmediateContext::MatchAttributes() {
  inputs_.attributes.clear();
  inputs_.usedSlots = 0;
  inputs_.slotExtent.fill(0);
  const VertexShaderDesc& vs = bound_.vertexShader->Desc();
  std::vector<size_t> elementOfInput;
  if (!vs.inputs.empty()) {
    if (!bound_.inputLayout) return false;
    if (!MatchInputLayout(bound_.inputLayout->Elements(), vs.inputs, &elementOfInput).empty()) return false;
  }
  for (size_t i = 0; i < vs.inputs.size(); ++i) {
    const InputElement& e = bound_.inputLayout->Elements()[elementOfInput[i]];
    const AttributeFormat f = GlAttributeFormat(e.format);
    inputs_.attributes.push_back(
        {GLuint(i), e.inputSlot, e.byteOffset, f.size, f.type, f.normalized, f.integer});
    inputs_.usedSlots |= 1u << e.inputSlot;
    inputs_.slotExtent[e.inputSlot] =
        std::max(inputs_.slotExtent[e.inputSlot], e.byteOffset + FormatBytes(e.format));
  }
  return true;
}

// Makes the pending clears of sampled textures. A view's mip range is texture state in GL: set it
// whenever another range was last applied.
void GlImmediateContext::PrepareSampledTextures() {
  for (uint32_t slot = 0; slot < kMaxShaderResources; ++slot) {
    const auto& view = bound_.psResources[slot];
    if (!view || !view->Texture()) continue;
    auto& t = AsGlTexture(view->Texture());
    MakePendingClear(t);
    const uint32_t base = view->Desc().mostDetailedMip;
    if (t.baseLevel == base && t.maxLevel == base + view->Desc().mipLevels - 1) continue;
    glActiveTexture(GL_TEXTURE0 + slot);
    ApplyMipRange(t, view->Desc());
  }
}

// The view's mip range on `texture`, bound to the active unit.
void GlImmediateContext::ApplyMipRange(GlTexture& texture, const ShaderResourceViewDesc& view) {
  const uint32_t base = view.mostDetailedMip;
  const uint32_t max = base + view.mipLevels - 1;
  if (texture.baseLevel == base && texture.maxLevel == max) return;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, GLint(base));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(max));
  texture.baseLevel = base;
  texture.maxLevel = max;
}

// ---- Held-back draws ----

// Held-back draws: see HeldDraws. The context does its part of the submit: the uniform buffers the
// batch reads, its attributes pointed at the streams, and uniform binding 0 back after constant blocks.
void GlImmediateContext::SubmitPendingDraws() {
  if (!held_.BeginSubmit()) return;
  SyncUniformBuffers();
  held_.MoveStreamsIntoGl();
  PointAttributes(held_.Attributes(), [&](uint32_t slot) {
    return SlotSource{held_.StreamBufferName(slot), 0, held_.Stride(slot)};
  });
  attributesDirty_ = true;
  if (held_.Draw(currentProgram_, frame_)) BindUniformBuffer(0, bound_.vsConstantBuffers[0]);
  held_.Clear();
}

// A quad whose calls change nothing GL sees but its constants and vertices joins the pending clip-space
// batch here, leaving the state the calls one by one would leave (Map, UnmapBuffer, Apply and Draw)
// without their checks and reference counting. Else the calls are made one by one.
bool GlImmediateContext::DrawQuad(const QuadDraw& quad) {
  if (!held_.TakesQuad(quad, uniformBuffers_[0])) return Context::DrawQuad(quad);
  auto& constants = static_cast<GlBuffer&>(**quad.constants);
  auto& vertices = static_cast<GlBuffer&>(**quad.vertices);
  // The constants: a discard rewrite the clip-space batch takes as the next draw's (CarriesConstantsOf).
  constants.orphan = true;
  std::memcpy(constants.memory.data(), quad.constantData, quad.constantBytes);
  constants.dirtyBegin = 0;
  constants.dirtyEnd = quad.constantBytes;
  // The vertices, written where they were reserved.
  std::memcpy(vertices.memory.data() + quad.vertexOffset, quad.vertexData, quad.vertexBytes);
  if (quad.vertexBytes != 0) {
    const uint32_t end = quad.vertexOffset + quad.vertexBytes;
    const bool dirty = vertices.dirtyEnd > vertices.dirtyBegin;
    vertices.dirtyBegin = dirty ? std::min(vertices.dirtyBegin, quad.vertexOffset) : quad.vertexOffset;
    vertices.dirtyEnd = dirty ? std::max(vertices.dirtyEnd, end) : end;
  }
  VertexBufferBinding& binding = bound_.vertexBuffers[0];
  if (binding.buffer != *quad.vertices) binding.buffer = *quad.vertices;
  binding.stride = quad.stride;
  binding.offset = quad.vertexOffset;
  attributesDirty_ = true;
  bound_.topology = PrimitiveTopology::TriangleStrip;
  held_.AddQuad(vertices.memory.data() + quad.vertexOffset, constants.memory.data());
  return true;
}

// A texture bound to register 0 while a clip-space batch is pending joins it on a batch unit
// (HeldDraws::TextureUnitFor), made ready and bound as a draw would; the draws after it sample that
// unit. False when the batch must be submitted instead.
bool GlImmediateContext::JoinBatchTexture() {
  const uint32_t unit = held_.TextureUnitFor(currentProgram_);
  if (unit == HeldDraws::kNoUnit) return false;
  Flush();  // the view's texture may still wait for its GL storage
  const auto& view = bound_.psResources[0];
  auto& texture = AsGlTexture(view->Texture());
  if (&texture == windowBackBuffer_ && windowHoldsPicture_) return false;  // its picture must come out first
  const bool joins = unit == held_.TextureCount();
  if (joins) MakePendingClear(texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture.name);
  if (joins) ApplyMipRange(texture, view->Desc());
  held_.SampleUnit(unit);
  return true;
}

// ---- Fixed-function state ----

void GlImmediateContext::BindUniformBuffer(uint32_t binding, const std::shared_ptr<Buffer>& buffer) {
  Flush();  // an immutable buffer made on another thread gets its GL name here
  uniformBuffers_[binding] = buffer;
  const bool usable = buffer && (buffer->Desc().bindFlags & BindConstantBuffer);
  glBindBufferBase(GL_UNIFORM_BUFFER, binding, usable ? BufferName(buffer) : 0);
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
  glFrontFace(d.frontCounterClockwise != windingMirrored_ ? GL_CCW : GL_CW);
  SetCapability(GL_POLYGON_OFFSET_FILL, d.depthBias != 0 || d.slopeScaledDepthBias != 0.0f);
  glPolygonOffset(d.slopeScaledDepthBias, float(d.depthBias));
  SetCapability(GL_DEPTH_CLAMP, !d.depthClipEnable);
  SetCapability(GL_SCISSOR_TEST, d.scissorEnable);
}

void GlImmediateContext::ApplyBlend() {
  const BlendDesc d = bound_.blend ? bound_.blend->Desc() : BlendDesc{};
  SetCapability(GL_BLEND, d.enable);
  glBlendFuncSeparate(GlBlendFactor(d.src), GlBlendFactor(d.dest), GlBlendFactor(d.srcAlpha),
                      GlBlendFactor(d.destAlpha));
  glBlendEquationSeparate(GlBlendOp(d.op), GlBlendOp(d.opAlpha));
  glColorMask((d.writeMask & ColorWriteRed) != 0, (d.writeMask & ColorWriteGreen) != 0,
              (d.writeMask & ColorWriteBlue) != 0, (d.writeMask & ColorWriteAlpha) != 0);
  const auto& f = bound_.blendFactor;
  glBlendColor(f[0], f[1], f[2], f[3]);
}

void GlImmediateContext::ApplyDepthStencil() {
  const DepthStencilDesc d = bound_.depthStencil ? bound_.depthStencil->Desc() : DepthStencilDesc{};
  SetCapability(GL_DEPTH_TEST, d.depthEnable);
  glDepthMask(d.depthWrite ? GL_TRUE : GL_FALSE);
  glDepthFunc(GlCompareFunc(d.depthFunc));
  SetCapability(GL_STENCIL_TEST, d.stencilEnable);
  const GLint ref = GLint(bound_.stencilRef & 0xFF);
  for (auto [face, f] : {std::pair{GL_FRONT, d.frontFace}, std::pair{GL_BACK, d.backFace}}) {
    glStencilFuncSeparate(face, GlCompareFunc(f.func), ref, d.stencilReadMask);
    glStencilOpSeparate(face, GlStencilOp(f.fail), GlStencilOp(f.depthFail), GlStencilOp(f.pass));
  }
  glStencilMask(d.stencilWriteMask);
}

void GlImmediateContext::ApplyRenderTargets() {
  LeaveWindow();
  glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
  const auto& target = bound_.renderTarget;
  const auto& depth = bound_.depthStencilView;
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         target ? TextureName(target->Texture()) : 0, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D,
                         depth ? TextureName(depth->Texture()) : 0, 0);
  glDrawBuffer(target ? GL_COLOR_ATTACHMENT0 : GL_NONE);
  glReadBuffer(target ? GL_COLOR_ATTACHMENT0 : GL_NONE);
  framebufferComplete_ =
      (target || depth) && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Rows count from the top in textures, from the bottom in the window.
void GlImmediateContext::ApplyViewport() {
  const Viewport& v = bound_.viewport;
  const auto y = GLint(v.topLeftY), height = GLsizei(v.height);
  const GLint rows = drawingIntoWindow_ ? GLint(windowBackBuffer_->Desc().height) : 0;
  glViewport(GLint(v.topLeftX), drawingIntoWindow_ ? rows - y - height : y, GLsizei(v.width), height);
  glDepthRange(v.minDepth, v.maxDepth);
}

void GlImmediateContext::ApplyScissorRect() {
  const Rect& r = bound_.scissor;
  const GLsizei height = r.bottom > r.top ? r.bottom - r.top : 0;
  const GLint rows = drawingIntoWindow_ ? GLint(windowBackBuffer_->Desc().height) : 0;
  glScissor(r.left, drawingIntoWindow_ ? rows - r.top - height : r.top,
            r.right > r.left ? r.right - r.left : 0, height);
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
  GlTexture::PendingClear& clear = AsGlTexture(target.Texture()).pendingClear;
  clear.color = true;
  clear.rgba = color;
}

void GlImmediateContext::ClearDepthStencilView(DepthStencilView& view, uint32_t flags, float depth,
                                               uint8_t stencil) {
  SubmitPendingDraws();
  GlTexture::PendingClear& clear = AsGlTexture(view.Texture()).pendingClear;
  if (flags & ClearDepth) {
    clear.depth = true;
    clear.depthValue = depth;
  }
  if (flags & ClearStencil) {
    clear.stencil = true;
    clear.stencilValue = stencil;
  }
}

// The scratch framebuffer serves clears, copies and present; FinishScratch empties it again and
// puts back what those operations changed.
void GlImmediateContext::AttachScratch(GLenum target, Texture2D* color, Texture2D* depth, uint32_t mip) {
  glBindFramebuffer(target, scratchFbo_);
  glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color ? TextureNameOf(*color) : 0,
                         GLint(mip));
  glFramebufferTexture2D(target, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D,
                         depth ? TextureNameOf(*depth) : 0, 0);
  if (target == GL_DRAW_FRAMEBUFFER) {
    glDrawBuffer(color ? GL_COLOR_ATTACHMENT0 : GL_NONE);
  } else {
    glReadBuffer(color ? GL_COLOR_ATTACHMENT0 : GL_NONE);
  }
}

void GlImmediateContext::FinishScratch() {
  glBindFramebuffer(GL_FRAMEBUFFER, scratchFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, drawingIntoWindow_ ? 0 : drawFbo_);
  RestoreMasks();
}

// Whether a clear of `color` or `depth` (mip 0) can go through the draw framebuffer as it is bound,
// instead of the scratch one. Software drivers end their batch of work at every change of
// framebuffer and hand it to their worker threads, which costs the game thread more than the clear
// itself; clears into the bound framebuffer also merge into one pass. The other attachment must
// have the same size, or the framebuffer's area would be smaller than the texture being cleared.
bool GlImmediateContext::DrawFramebufferHolds(Texture2D* color, Texture2D* depth) const {
  if (!framebufferComplete_) return false;
  if (drawingIntoWindow_) return depth == nullptr && color == windowBackBuffer_;  // the window has no depth
  const auto& boundColor = bound_.renderTarget;
  const auto& boundDepth = bound_.depthStencilView;
  Texture2D* heldColor = boundColor ? boundColor->Texture().get() : nullptr;
  Texture2D* heldDepth = boundDepth ? boundDepth->Texture().get() : nullptr;
  if (color && color != heldColor) return false;
  if (depth && depth != heldDepth) return false;
  if (heldColor && heldDepth) {
    const auto &c = heldColor->Desc(), &d = heldDepth->Desc();
    if (c.width != d.width || c.height != d.height) return false;
  }
  return true;
}

// Makes a clear that waits in the texture (GlTexture::PendingClear), through the draw framebuffer when
// it holds the texture. Runs after Flush, so that the texture has its GL storage.
void GlImmediateContext::MakePendingClear(GlTexture& texture) {
  if (&texture == windowBackBuffer_ && windowHoldsPicture_) TakePictureFromWindow();
  MakeWaitingClear(texture);
}

// MakePendingClear, for a texture whose picture is where the draw framebuffer has it.
void GlImmediateContext::MakeWaitingClear(GlTexture& texture) {
  if (!texture.pendingClear.Any()) return;
  const GlTexture::PendingClear clear = texture.pendingClear;
  texture.pendingClear = {};
  GlTexture* color = clear.color ? &texture : nullptr;
  GlTexture* depth = clear.color ? nullptr : &texture;
  const bool direct = DrawFramebufferHolds(color, depth);
  if (!direct) AttachScratch(GL_DRAW_FRAMEBUFFER, color, depth, 0);
  OpenAllMasks();
  const GLint stencil = clear.stencilValue;
  if (clear.color && direct && drawingIntoWindow_) {
    // Mesa's glClearBuffer leaves a window's back buffer as it was.
    glClearColor(clear.rgba[0], clear.rgba[1], clear.rgba[2], clear.rgba[3]);
    glClear(GL_COLOR_BUFFER_BIT);
  } else if (clear.color) {
    glClearBufferfv(GL_COLOR, 0, clear.rgba.data());
  } else if (clear.depth && clear.stencil) {
    glClearBufferfi(GL_DEPTH_STENCIL, 0, clear.depthValue, stencil);
  } else if (clear.depth) {
    glClearBufferfv(GL_DEPTH, 0, &clear.depthValue);
  } else {
    glClearBufferiv(GL_STENCIL, 0, &stencil);
  }
  direct ? RestoreMasks() : FinishScratch();
}

// ---- The back buffer in the window ----
//
// A software rasteriser finishes a texture before anything reads it: the present's blit of the back buffer
// waited for the frame's rasterisation, and the next frame's first draw for the blit's. Drawn in the
// window, a frame needs no copy, and its rasterisation runs while the next one is set up.
//
// The window takes the back buffer's draws from a draw on whose framebuffer the old picture no longer
// matters (a clear of the whole back buffer waits) or is already in the window, while nothing it lacks
// is needed: the window is the back buffer's size, stores the same bytes, has no depth-stencil buffer
// of the back buffer's (so no draw may test depth or stencil) and counts rows from the bottom (so no pixel
// shader may ask where it is). Anything else that needs the back buffer's texture copies the picture out of
// the window first, and draws go back into the texture until the next whole clear. After a present the
// picture stays in the window, as the window's surface keeps it; a back buffer is undefined after a present
// anyway.

// The pending clears of the draw's targets, once the back buffer's draws have their framebuffer.
void GlImmediateContext::MakeTargetClears() {
  GlTexture* color = bound_.renderTarget ? &AsGlTexture(bound_.renderTarget->Texture()) : nullptr;
  if (color != nullptr && color == windowBackBuffer_) ChooseBackBufferHome();
  if (drawingIntoWindow_) {
    // A clear of the depth-stencil buffer waits: no draw into the window uses it.
    MakeWaitingClear(*color);
    return;
  }
  if (color) MakePendingClear(*color);
  if (bound_.depthStencilView) MakePendingClear(AsGlTexture(bound_.depthStencilView->Texture()));
}

void GlImmediateContext::ChooseBackBufferHome() {
  const bool windowTakes = WindowCanTakeDraw();
  if (drawingIntoWindow_) {
    if (!windowTakes) TakePictureFromWindow();
    return;
  }
  if (!windowTakes || !(windowHoldsPicture_ || windowBackBuffer_->pendingClear.color)) return;
  int width = 0, height = 0;
  shared_->Context().DrawableSize(width, height);
  const Texture2DDesc& desc = windowBackBuffer_->Desc();
  if (uint32_t(width) != desc.width || uint32_t(height) != desc.height) return;
  if (!WindowShadesRight(width, height)) return;
  DrawIntoWindow();
}

// The window is probed before its first draw (gl_window_probe.h): one that shades otherwise than the
// back buffer's texture takes none. The probe's state changes are undone here.
bool GlImmediateContext::WindowShadesRight(int width, int height) {
  if (windowProbe_ != WindowProbe::NotRun) return windowProbe_ == WindowProbe::Passed;
  windowProbe_ = WindowShadesLikeTextures(width, height) ? WindowProbe::Passed : WindowProbe::Failed;
  glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
  glBindVertexArray(vao_);
  glUseProgram(currentProgram_);
  attributesDirty_ = true;
  ApplyViewport();
  ApplyScissorRect();
  RestoreMasks();
  return windowProbe_ == WindowProbe::Passed;
}

bool GlImmediateContext::WindowCanTakeDraw() const {
  if (!shared_->Caps().drawIntoWindow || !windowMatchesBytes_ || readsWindowPosition_) return false;
  const Format format = windowBackBuffer_->Desc().format;
  if (format != Format::B8G8R8A8_UNorm && format != Format::R8G8B8A8_UNorm) return false;
  // Even without a depth-stencil view: the window may have stencil storage of its own, which a test
  // would read where the back buffer's framebuffer has none to fail against.
  const DepthStencilDesc d = bound_.depthStencil ? bound_.depthStencil->Desc() : DepthStencilDesc{};
  return !d.depthEnable && !d.stencilEnable;
}

// Binds the window for the back buffer's draws; the window holds its picture from now on.
void GlImmediateContext::DrawIntoWindow() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  drawingIntoWindow_ = true;
  windowHoldsPicture_ = true;
  ApplyViewport();
  ApplyScissorRect();
}

// Makes the back buffer's texture hold its picture again: the window's, unless a clear waits in it.
void GlImmediateContext::TakePictureFromWindow() {
  GlTexture& texture = *windowBackBuffer_;
  windowHoldsPicture_ = false;
  if (texture.pendingClear.color) {
    LeaveWindow();
    return;
  }
  SubmitPendingDraws();
  const auto width = GLint(texture.Desc().width), height = GLint(texture.Desc().height);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  AttachScratch(GL_DRAW_FRAMEBUFFER, &texture, nullptr, 0);
  OpenAllMasks();
  glBlitFramebuffer(0, 0, width, height, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  texture.pendingClear = {};
  LeaveWindow();
  FinishScratch();
}

// Draws into the back buffer go into its texture again (the draw framebuffer as last applied).
void GlImmediateContext::LeaveWindow() {
  if (!drawingIntoWindow_) return;
  drawingIntoWindow_ = false;
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
  ApplyViewport();
  ApplyScissorRect();
}

void GlImmediateContext::SetWindowBackBuffer(GlTexture* backBuffer) {
  if (shared_->Context().IsCurrent()) LeaveWindow();
  drawingIntoWindow_ = false;
  windowHoldsPicture_ = false;
  windowBackBuffer_ = backBuffer;
}

// The texture's storage is about to be replaced whole: the window's picture is no longer the back buffer's.
void GlImmediateContext::ForgetWindowPicture(GlTexture& texture) {
  if (&texture != windowBackBuffer_) return;
  windowHoldsPicture_ = false;
  LeaveWindow();
}

// ---- Present ----

void GlImmediateContext::Present(GlTexture& backBuffer, int windowWidth, int windowHeight, bool stretch) {
  SubmitPendingDraws();
  frame_.EndFrame();
  Flush();
  if (&backBuffer == windowBackBuffer_ && windowHoldsPicture_ && !backBuffer.pendingClear.color) {
    if (windowWidth == int(backBuffer.Desc().width) && windowHeight == int(backBuffer.Desc().height)) return;
    TakePictureFromWindow();  // the window changed size since: blit the picture as any other
  }
  // A back buffer that holds one colour (a clear, nothing drawn since) shows as that colour: the
  // window is cleared to it instead of drawing the back buffer into it, one pass over the window
  // instead of two. With 8 bits a channel on both sides the clear stores the bytes a blit would.
  const Format format = backBuffer.Desc().format;
  const bool oneColour = backBuffer.pendingClear.color && windowStoresBytes_ &&
                         (format == Format::B8G8R8A8_UNorm || format == Format::R8G8B8A8_UNorm);
  if (oneColour) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  } else {
    MakePendingClear(backBuffer);
    AttachScratch(GL_READ_FRAMEBUFFER, &backBuffer, nullptr, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  }
  OpenAllMasks();
  const int bw = int(backBuffer.Desc().width), bh = int(backBuffer.Desc().height);
  int x0 = 0, y0 = 0, x1 = windowWidth, y1 = windowHeight;
  if (!stretch) {
    x0 = (windowWidth - bw) / 2;
    y0 = (windowHeight - bh) / 2;
    x1 = x0 + bw;
    y1 = y0 + bh;
  }
  // Only a border the blit leaves needs the black clear: on software drivers the clear of the
  // window costs as much as the blit.
  const bool coversWindow = x0 <= 0 && y0 <= 0 && x1 >= windowWidth && y1 >= windowHeight;
  if (!coversWindow) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  if (oneColour) {
    if (!coversWindow) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(x0, y0, x1 - x0, y1 - y0);
    }
    const auto& c = backBuffer.pendingClear.rgba;
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, drawingIntoWindow_ ? 0 : drawFbo_);
    ApplyScissorRect();
    RestoreMasks();
    return;
  }
  const bool sameSize = x1 - x0 == bw && y1 - y0 == bh;
  // The window's first row is its bottom one, the back buffer's its top one: blit upside down.
  glBlitFramebuffer(0, 0, bw, bh, x0, y1, x1, y0, GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
  FinishScratch();
}

// ---- Entry points for the device and swap chain ----

std::shared_ptr<Context> MakeImmediateContext(std::shared_ptr<GlShared> shared) {
  return std::make_shared<GlImmediateContext>(std::move(shared));
}

void SubmitPendingDraws(Context& context) { static_cast<GlImmediateContext&>(context).SubmitPendingDraws(); }

void SetWindowBackBuffer(Context& context, GlTexture* backBuffer) {
  static_cast<GlImmediateContext&>(context).SetWindowBackBuffer(backBuffer);
}

void ForgetWindowPicture(Context& context, GlTexture& backBuffer) {
  static_cast<GlImmediateContext&>(context).ForgetWindowPicture(backBuffer);
}

}  // namespace vemra::gpu::gl

namespace vemra::gpu {

GlFrameCounters CurrentFrameCounters(Context& context) {
  GlFrameCounters counters;
  context.RunOnBackend([&](Context& backend) {
    counters = static_cast<const gl::GlImmediateContext&>(backend).CurrentCounters();
  });
  return counters;
}

GlFrameCounters LastFrameCounters(Context& context) {
  GlFrameCounters counters;
  context.RunOnBackend([&](Context& backend) {
    counters = static_cast<const gl::GlImmediateContext&>(backend).LastFrameCounters();
  });
  return counters;
}

}  // namespace vemra::gpu

namespace vemra::gpu::gl {

void PresentBackBuffer(Context& context, GlTexture& backBuffer, int windowWidth, int windowHeight,
                       bool stretch) {
  static_cast<GlImmediateContext&>(context).Present(backBuffer, windowWidth, windowHeight, stretch);
}

}  // namespace vemra::gpu::gl
