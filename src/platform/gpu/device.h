#pragma once

// A small GPU interface shaped like Direct3D 11: a Device makes resources, views, state objects and
// shaders; an immediate Context binds them and draws; a SwapChain presents the back buffer.
//
// Conventions every backend honours, so that the engine's numbers mean what they would on Direct3D:
// - matrices are row-vector matrices, uploaded row-major into std140 constant buffers (gpu_types.h);
// - clip-space depth runs 0..w; viewport depth ranges map it as Direct3D does;
// - pixel (0, 0) of every render target, viewport, scissor rectangle, texture upload and read-back
//   is the top-left one; texture coordinate (0, 0) is the first texel of the first row;
// - clears ignore the colour, depth and stencil write masks and the scissor rectangle;
// - a null state object binds Direct3D's default state (the value-initialised description);
// - a texture register without a view samples (0, 0, 0, 0).
//
// Sections: BoundState (what a context holds), Device, Context, SwapChain, DeviceSet.

#include "platform/gpu/gpu_objects.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace vemra::gpu {

struct VertexBufferBinding {
  std::shared_ptr<Buffer> buffer;
  uint32_t stride = 0;
  uint32_t offset = 0;
};

struct IndexBufferBinding {
  std::shared_ptr<Buffer> buffer;
  Format format = Format::R16_UInt;
  uint32_t offset = 0;
};

// Everything bound to a context. Both backends keep one; the recording backend exists to expose it.
struct BoundState {
  std::shared_ptr<InputLayout> inputLayout;
  PrimitiveTopology topology = PrimitiveTopology::Undefined;
  std::array<VertexBufferBinding, kMaxVertexBuffers> vertexBuffers;
  IndexBufferBinding indexBuffer;
  std::shared_ptr<VertexShader> vertexShader;
  std::shared_ptr<PixelShader> pixelShader;
  std::array<std::shared_ptr<Buffer>, kMaxConstantBuffers> vsConstantBuffers;
  std::array<std::shared_ptr<Buffer>, kMaxConstantBuffers> psConstantBuffers;
  std::array<std::shared_ptr<ShaderResourceView>, kMaxShaderResources> psResources;
  std::array<std::shared_ptr<SamplerState>, kMaxSamplers> psSamplers;
  std::shared_ptr<BlendState> blend;
  std::array<float, 4> blendFactor = {1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t sampleMask = 0xFFFFFFFFu;
  std::shared_ptr<DepthStencilState> depthStencil;
  uint32_t stencilRef = 0;
  std::shared_ptr<RasterizerState> rasterizer;
  Viewport viewport;
  Rect scissor;
  std::shared_ptr<RenderTargetView> renderTarget;  // one render target at a time
  std::shared_ptr<DepthStencilView> depthStencilView;
};

class Device {
 public:
  virtual ~Device() = default;

  // Creation returns null when the description is invalid or the backend refuses it; LastError then
  // says why. `initialData` is required for immutable resources and optional otherwise.
  // Textures may be created on any thread; every other object on the thread that draws (GL backend:
  // the thread the context is current on).
  virtual std::shared_ptr<Buffer> CreateBuffer(const BufferDesc& desc, const void* initialData) = 0;
  // `initialMips` holds one entry per mip level (desc.mipLevels, resolved) or is null.
  virtual std::shared_ptr<Texture2D> CreateTexture2D(const Texture2DDesc& desc,
                                                     const SubresourceData* initialMips) = 0;
  virtual std::shared_ptr<ShaderResourceView> CreateShaderResourceView(
      const std::shared_ptr<Texture2D>& texture, const ShaderResourceViewDesc& desc = {}) = 0;
  virtual std::shared_ptr<RenderTargetView> CreateRenderTargetView(
      const std::shared_ptr<Texture2D>& texture) = 0;
  virtual std::shared_ptr<DepthStencilView> CreateDepthStencilView(
      const std::shared_ptr<Texture2D>& texture) = 0;
  virtual std::shared_ptr<BlendState> CreateBlendState(const BlendDesc& desc) = 0;
  virtual std::shared_ptr<RasterizerState> CreateRasterizerState(const RasterizerDesc& desc) = 0;
  virtual std::shared_ptr<DepthStencilState> CreateDepthStencilState(const DepthStencilDesc& desc) = 0;
  virtual std::shared_ptr<SamplerState> CreateSamplerState(const SamplerDesc& desc) = 0;
  virtual std::shared_ptr<VertexShader> CreateVertexShader(const VertexShaderDesc& desc) = 0;
  virtual std::shared_ptr<PixelShader> CreatePixelShader(const PixelShaderDesc& desc) = 0;
  virtual std::shared_ptr<InputLayout> CreateInputLayout(const std::vector<InputElement>& elements,
                                                         const VertexShader& shader) = 0;

  // Whether textures of `format` can carry every binding in `bindFlags`.
  virtual bool SupportsFormat(Format format, uint32_t bindFlags) const = 0;
  // Why the calling thread's last creation failed; empty after a success.
  static const std::string& LastError();

  // A GL context is current on one thread at a time: the thread about to draw calls
  // MakeCurrentOnThisThread, the one handing over ReleaseFromThisThread. No-ops where meaningless.
  virtual bool MakeCurrentOnThisThread() = 0;
  virtual void ReleaseFromThisThread() = 0;

 protected:
  static void SetLastError(std::string error);
};

// What a context binding call changed; backends react to it in Apply.
enum class Binding : uint8_t {
  InputLayout,
  Topology,
  VertexBuffer,
  IndexBuffer,
  VertexShader,
  PixelShader,
  VSConstantBuffer,
  PSConstantBuffer,
  PSShaderResource,
  PSSampler,
  Rasterizer,
  Viewport,
  Scissor,
  Blend,
  DepthStencil,
  RenderTargets,
};

// One quad (four vertices drawn as a triangle strip from vertex slot 0) with its vertex constants: the
// calls a sprite issues for each draw, as one call (Context::DrawQuad).
struct QuadDraw {
  // A dynamic constant buffer rewritten whole (discard) with `constantBytes` of `constantData` and
  // bound to vertex register `constantSlot`; null: no constants.
  const std::shared_ptr<Buffer>* constants = nullptr;
  uint32_t constantSlot = 0;
  const void* constantData = nullptr;
  uint32_t constantBytes = 0;
  // Bound after the constants; null: the bound layout stays.
  const std::shared_ptr<InputLayout>* layout = nullptr;
  // A dynamic vertex buffer mapped with `vertexMap`, written with `vertexBytes` of `vertexData` at
  // `vertexOffset` and bound to slot 0 there; null: nothing is drawn.
  const std::shared_ptr<Buffer>* vertices = nullptr;
  MapType vertexMap = MapType::WriteNoOverwrite;
  uint32_t vertexOffset = 0;
  uint32_t stride = 0;
  const void* vertexData = nullptr;
  uint32_t vertexBytes = 0;
};

// A draw call: `count` vertices (Draw) or indices (DrawIndexed) from `start`, indices offset by
// `baseVertex`.
struct DrawCall {
  uint32_t count = 0;
  uint32_t start = 0;
  int32_t baseVertex = 0;
  bool indexed = false;
};

class Context {
 public:
  virtual ~Context() = default;
  const BoundState& Bound() const { return bound_; }

  // Binding calls record into Bound() and let the backend apply the change, also when the object is
  // the one bound (held without touching its reference count). A slot out of range is refused (false)
  // and changes nothing.
  // Input assembler.
  void SetInputLayout(const std::shared_ptr<InputLayout>& layout);
  void SetPrimitiveTopology(PrimitiveTopology topology);
  bool SetVertexBuffer(uint32_t slot, const std::shared_ptr<Buffer>& buffer, uint32_t stride,
                       uint32_t offset);
  void SetIndexBuffer(const std::shared_ptr<Buffer>& buffer, Format format, uint32_t offset);
  // Shader stages.
  void SetVertexShader(const std::shared_ptr<VertexShader>& shader);
  void SetPixelShader(const std::shared_ptr<PixelShader>& shader);
  bool SetVSConstantBuffer(uint32_t slot, const std::shared_ptr<Buffer>& buffer);
  bool SetPSConstantBuffer(uint32_t slot, const std::shared_ptr<Buffer>& buffer);
  bool SetPSShaderResource(uint32_t slot, const std::shared_ptr<ShaderResourceView>& view);
  bool SetPSSampler(uint32_t slot, const std::shared_ptr<SamplerState>& sampler);
  // Rasterizer and output merger.
  void SetRasterizerState(const std::shared_ptr<RasterizerState>& state);
  void SetViewport(const Viewport& viewport);
  void SetScissorRect(const Rect& rect);
  // A null blend factor means (1, 1, 1, 1).
  void SetBlendState(const std::shared_ptr<BlendState>& state, const std::array<float, 4>* blendFactor,
                     uint32_t sampleMask);
  void SetDepthStencilState(const std::shared_ptr<DepthStencilState>& state, uint32_t stencilRef);
  void SetRenderTargets(std::shared_ptr<RenderTargetView> target, std::shared_ptr<DepthStencilView> depth);
  // Drops every binding and restores the default states.
  void ClearState();

  virtual void Draw(uint32_t vertexCount, uint32_t startVertex) = 0;
  virtual void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) = 0;
  // Exactly: Map(constants, WriteDiscard), the copy and Unmap(constants, {0, constantBytes}) when the
  // map succeeded, SetVSConstantBuffer; SetInputLayout; Map(vertices, vertexMap) and, when it
  // succeeded, the copy, Unmap(vertices, {vertexOffset, vertexBytes}), SetVertexBuffer(0, ...),
  // SetPrimitiveTopology(TriangleStrip) and Draw(4, 0). False when the vertex map failed or there were
  // no vertices. A backend may take a shorter way to the same state and pixels.
  virtual bool DrawQuad(const QuadDraw& quad);

  // Clears ignore write masks and the scissor rectangle; `color` is r, g, b, a in 0..1.
  virtual void ClearRenderTargetView(RenderTargetView& target, const std::array<float, 4>& color) = 0;
  virtual void ClearDepthStencilView(DepthStencilView& view, uint32_t clearFlags, float depth,
                                     uint8_t stencil) = 0;

  // Map a dynamic resource for writing or a staging resource for reading. For a texture the pointer is
  // its mip 0, top row first, rows `rowPitch` bytes apart. Null when the resource cannot be mapped so.
  virtual MappedSubresource Map(Buffer& buffer, MapType type) = 0;
  virtual MappedSubresource Map(Texture2D& texture, MapType type) = 0;
  // Ends a buffer map. `written` names the bytes the caller wrote (clamped to the buffer), so that a
  // backend keeping a CPU copy uploads only those; the caller must not have changed any other byte.
  // Without it the whole buffer counts as written.
  void Unmap(Buffer& buffer) { UnmapBuffer(buffer, {0, buffer.Desc().byteWidth}); }
  void Unmap(Buffer& buffer, ByteRange written) { UnmapBuffer(buffer, written); }
  // Unmap for streamed buffers, whose writers promise more than no-overwrite: the bytes `written`
  // names stay as they are until the buffer's next discard map (each map writes past the last). A
  // backend keeping a CPU copy may then send them by reference instead of copying them.
  void UnmapStream(Buffer& buffer, ByteRange written) { UnmapStreamBuffer(buffer, written); }
  void Unmap(Texture2D& texture) { UnmapTexture(texture); }
  // Exactly UnmapStream(buffer, written) and then the draw (DrawIndexed(count, start, baseVertex) when
  // indexed, else Draw(count, start)): streamed geometry ends every write so, and a backend that forwards
  // its calls may send the two as one.
  virtual void UnmapStreamAndDraw(Buffer& buffer, ByteRange written, const DrawCall& draw);
  void Submit(const DrawCall& draw) {
    if (draw.indexed) return DrawIndexed(draw.count, draw.start, draw.baseVertex);
    Draw(draw.count, draw.start);
  }
  // Replaces a whole mip level of a default-usage texture (rows top first, `rowPitch` apart).
  virtual bool UpdateTexture(Texture2D& texture, uint32_t mip, const SubresourceData& data) = 0;
  // Replaces the whole contents of a default-usage buffer with `buffer.Desc().byteWidth` bytes of `data`.
  // False, changing nothing, for other usages, a mapped buffer or null data. Draws issued before the
  // update still read the old contents.
  virtual bool UpdateBuffer(Buffer& buffer, const void* data) = 0;
  // Whole-resource copies between objects of the same size and format (the texture copy is mip 0).
  virtual bool CopyResource(Buffer& destination, Buffer& source) = 0;
  virtual bool CopyResource(Texture2D& destination, Texture2D& source) = 0;

  // Runs `work` with the context that talks to the driver: this one, here; for a context that forwards
  // its calls to a thread of its own, that thread's context, there, once every earlier call has run.
  // Backend helpers that take a Context& (frame counters and the like) reach their own context so.
  virtual void RunOnBackend(const std::function<void(Context&)>& work) { work(*this); }

 protected:
  // Called after every change of Bound(); `slot` is the changed slot for slotted bindings, else 0.
  virtual void Apply(Binding binding, uint32_t slot) = 0;
  virtual void UnmapBuffer(Buffer& buffer, ByteRange written) = 0;
  virtual void UnmapStreamBuffer(Buffer& buffer, ByteRange written) { UnmapBuffer(buffer, written); }
  virtual void UnmapTexture(Texture2D& texture) = 0;
  BoundState bound_;
};

struct SwapChainDesc {
  uint32_t width = 0;  // back-buffer size; 0 and 0 = the window's client size
  uint32_t height = 0;
  Format format = Format::B8G8R8A8_UNorm;
  bool windowed = true;
  bool stretch = true;  // scale the back buffer to the window; else centre it unscaled
};

class SwapChain {
 public:
  virtual ~SwapChain() = default;
  const SwapChainDesc& Desc() const { return desc_; }
  // The back buffer: a render-target texture of the swap chain's size and format.
  virtual std::shared_ptr<Texture2D> GetBuffer() = 0;
  // syncInterval 0 = at once, 1 = at the next vertical blank.
  virtual bool Present(uint32_t syncInterval) = 0;
  // New back-buffer storage; views of the old buffer stay valid and now see the new size.
  virtual bool ResizeBuffers(uint32_t width, uint32_t height) = 0;
  virtual bool SetFullscreenState(bool fullscreen) = 0;
  virtual bool GetFullscreenState() const = 0;

 protected:
  SwapChainDesc desc_;
};

struct DeviceSet {
  std::shared_ptr<Device> device;
  std::shared_ptr<Context> context;
  std::shared_ptr<SwapChain> swapChain;
};

}  // namespace vemra::gpu
