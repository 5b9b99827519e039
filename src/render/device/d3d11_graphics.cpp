#include "render/device/d3d11_graphics.h"

#include "platform/gpu/gl/gl_device.h"
#include "platform/gpu/threaded/threaded_device_set.h"
#include "render/device/draw_item.h"

#include <cstdio>

namespace Brel::D3D11Graphics {

Module g_module;

namespace {

// Not in Module: a module made again keeps them.
ModuleHook g_presentHook = nullptr;
ModuleHook g_releaseHook = nullptr;

// Resource failures of the back buffer are reported on standard output.
void PrintFailure(const char* what) {
  std::printf("%s", what);
  std::fflush(stdout);
}

gpu::SwapChainDesc SwapChainDescFor(const InitParams& params) {
  gpu::SwapChainDesc desc;
  if (params.width != 0 && params.height != 0) {
    desc.width = params.width;
    desc.height = params.height;
  }
  desc.format = gpu::Format::B8G8R8A8_UNorm;
  desc.windowed = true;
  desc.stretch = params.stretch != 0;
  return desc;
}

// A back-buffer-sized wrapper around `texture`.
template <class Target>
std::shared_ptr<Target> SizedTarget(std::shared_ptr<gpu::Texture2D> texture, std::uint16_t width,
                                    std::uint16_t height) {
  auto target = std::make_shared<Target>();
  target->texture = std::move(texture);
  target->width = target->imageWidth = width;
  target->height = target->imageHeight = height;
  return target;
}

}  // namespace

std::shared_ptr<D3D11DepthStencil> CreateDepthStencil(std::uint32_t width, std::uint32_t height,
                                                      const char** failure) {
  gpu::Device& device = GetDevice();
  const gpu::Texture2DDesc desc{.width = width,
                                .height = height,
                                .mipLevels = 1,
                                .format = gpu::Format::D24_UNorm_S8_UInt,
                                .usage = gpu::Usage::Default,
                                .bindFlags = gpu::BindDepthStencil,
                                .cpuAccess = gpu::CpuAccessNone};
  auto texture = device.CreateTexture2D(desc, nullptr);
  if (!texture) {
    if (failure) *failure = "D3D11Graphics::GetDevice()->CreateTexture2D failed\n";
    return nullptr;
  }
  auto dsv = device.CreateDepthStencilView(texture);
  if (!dsv) {
    if (failure) *failure = "D3D11Graphics::GetDevice()->CreateDepthStencilView failed\n";
    return nullptr;
  }
  auto target =
      SizedTarget<D3D11DepthStencil>(std::move(texture), std::uint16_t(width), std::uint16_t(height));
  target->dsv = std::move(dsv);
  return target;
}

bool Create(const InitParams& params) {
  if (params.window == nullptr) return false;
  gpu::DeviceSet devices = gpu::CreateGlDeviceSet(*params.window, SwapChainDescFor(params));
  if (!devices.device) return false;
  if (params.renderThread) devices = gpu::CreateThreadedDeviceSet(std::move(devices));
  return Create(params, std::move(devices));
}

bool Create(const InitParams& params, gpu::DeviceSet devices) {
  if (!devices.device || !devices.context || !devices.swapChain) return false;
  Module& m = g_module;
  m = Module{};
  m.screenWidth = params.width;
  m.screenHeight = params.height;
  m.vsync = params.vsync != 0;
  m.devices = std::move(devices);
  m.swapChainDesc = m.devices.swapChain->Desc();
  m.supportsB5G5R5A1 = m.devices.device->SupportsFormat(gpu::Format::B5G5R5A1_UNorm, gpu::BindShaderResource);
  return true;
}

void CreateBackBuffer() {
  Module& m = g_module;
  gpu::Device& device = GetDevice();
  m.backBuffer.reset();
  m.depthStencil.reset();
  const auto width = static_cast<std::uint16_t>(m.swapChainDesc.width);
  const auto height = static_cast<std::uint16_t>(m.swapChainDesc.height);

  if (auto buffer = GetSwapChain().GetBuffer(); !buffer) {
    PrintFailure("D3D11Graphics::GetSwapChain()->GetBuffer failed\n");
  } else if (auto rtv = device.CreateRenderTargetView(buffer); !rtv) {
    PrintFailure("D3D11Graphics::GetDevice()->CreateRenderTargetView failed\n");
  } else {
    m.backBuffer = SizedTarget<D3D11RenderTarget>(std::move(buffer), width, height);
    m.backBuffer->rtv = std::move(rtv);
  }

  const char* depthFailure = "";
  m.depthStencil = CreateDepthStencil(width, height, &depthFailure);
  if (!m.depthStencil) PrintFailure(depthFailure);

  GetContext().SetRenderTargets(m.backBuffer ? m.backBuffer->rtv : nullptr,
                                m.depthStencil ? m.depthStencil->dsv : nullptr);
  GetContext().SetViewport(
      {0.0f, 0.0f, float(m.swapChainDesc.width), float(m.swapChainDesc.height), 0.0f, 1.0f});
}

void CreateResources(const InitParams& params) {
  Module& m = g_module;
  CreateBackBuffer();
  CreateSharedBuffers(m.buffers, params.vertexBufferBytes, params.indexBufferBytes,
                      params.constantBufferBytes);
  CreateRenderStateTables(GetDevice(), GetContext(), m.states);
  m.cache.blendIndex = kBlendOpaque;
  CreateBuiltinShaders(m.shaders);
  CreateIndexBufferTable(m.buffers);
}

void ReleaseResources() {
  Module& m = g_module;
  m.shaders = BuiltinShaders{};
  m.cache = BoundStateCache{};
  m.currentRenderTarget = nullptr;
  if (m.devices.context) m.devices.context->ClearState();
  m.backBuffer.reset();
  m.depthStencil.reset();
  m.states = RenderStateTables{};
  m.buffers = SharedBuffers{};
}

void Release() {
  if (g_releaseHook != nullptr) g_releaseHook();
  ReleaseResources();
  g_module = Module{};
}

bool BeginFrame() {
  Module& m = g_module;
  ResetStateCache();
  m.currentRenderTarget = nullptr;
  SetRenderTarget(m.backBuffer.get());
  m.buffers.vertexCursor = 0;
  return true;
}

void Clear(std::uint32_t color) {
  Module& m = g_module;
  const std::array<float, 4> rgba = {
      float(color & 0xFF) * (1.0f / 255.0f), float((color >> 8) & 0xFF) * (1.0f / 255.0f),
      float((color >> 16) & 0xFF) * (1.0f / 255.0f), float((color >> 24) & 0xFF) * (1.0f / 255.0f)};
  if (m.backBuffer) GetContext().ClearRenderTargetView(*m.backBuffer->rtv, rgba);
  if (m.depthStencil)
    GetContext().ClearDepthStencilView(*m.depthStencil->dsv, gpu::ClearDepth | gpu::ClearStencil, 1.0f, 0);
}

void SetRenderTarget(D3D11RenderTarget* target) {
  Module& m = g_module;
  m.currentRenderTarget = target;
  if (target == nullptr) return;
  GetContext().SetViewport({0.0f, 0.0f, float(target->width), float(target->height), 0.0f, 1.0f});
  const D3D11DepthStencil* depth = target->depthStencil ? target->depthStencil.get() : m.depthStencil.get();
  GetContext().SetRenderTargets(target->rtv, depth ? depth->dsv : nullptr);
}

void DrawRect(const std::array<float, 4>& color, float x0, float y0, float x1, float y1) {
  Module& m = g_module;
  const D3D11RenderTarget* target = m.currentRenderTarget;
  if (target == nullptr || target->width == 0 || target->height == 0) return;

  // Pixel (x, y) -> clip (2x/w - 1, 1 - 2y/h, 0.5): scaling then translation, row-vector convention.
  const float w = target->width, h = target->height;
  struct {
    float matrix[16];
    float color[4];
  } constants = {{2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1, 0, -1, 1, 0.5f, 1},
                 {color[0], color[1], color[2], color[3]}};
  const float positions[12] = {x0, y0, 0, x1, y0, 0, x0, y1, 0, x1, y1, 0};
  Draw({.vertexShader = m.shaders.Vertex(BuiltinVertexShader::Solid),
        .pixelShader = m.shaders.Pixel(BuiltinPixelKind::Color),
        .inputLayout = m.shaders.Layout(BuiltinInputLayout::Position),
        .vertexConstants = {&constants, sizeof constants},
        .vertices = {.data = positions, .bytes = sizeof positions, .stride = 12},
        .topology = gpu::PrimitiveTopology::TriangleStrip,
        .vertexCount = 4});
}

bool Present() {
  if (g_presentHook != nullptr) g_presentHook();
  return GetSwapChain().Present(g_module.vsync ? 1 : 0);
}

void SetPresentHook(ModuleHook hook) { g_presentHook = hook; }

void SetReleaseHook(ModuleHook hook) { g_releaseHook = hook; }

}  // namespace Brel::D3D11Graphics
