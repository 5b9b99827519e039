// CPU cost of submitting textured quads on the GL backend (a hidden window; headless runs use the
// software rasteriser), in frames of 10,000 small quads:
// - PerQuadDraws: what a sprite does per quad: cached binds (all hits after the first), one reservation
//   of the shared dynamic vertex buffer, one draw;
// - PerQuadSubmitWithoutDraw: the same without the draw call, which separates this layer's own cost
//   (cache, reservation, map and bind) from the driver's per-draw work;
// - PerQuadDrawsUntilPresent: PerQuadDraws timed up to the end of the frame: the GL backend holds
//   runs of such draws back and hands them to the driver as one draw at Present, whose cost (the
//   driver transforming and setting up every quad) this leaves out;
// - PerQuadDrawsWithConstants: PerQuadDraws with new vertex-stage constants (a discard map of the
//   bound constant buffer) before every quad, as sprites with their own transform and colour do;
//   no two of those draws can go to the driver together;
// - QuadListBatch: all quads written into shared-buffer reservations and drawn 4096 at a time through
//   the quad index list.
// Each frame ends with Present, so the time also holds the driver's per-frame work.

#include "platform/window/window.h"
#include "render/d3d11_graphics.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

namespace gpu = vemra::gpu;
namespace Graphics = Brel::D3D11Graphics;

constexpr int kQuadsPerFrame = 10000;
constexpr std::uint32_t kTargetSize = 256;

class RenderSetup {
 public:
  RenderSetup() {
    window_ = vemra::platform::Window::Create({.width = int(kTargetSize), .height = int(kTargetSize), .visible = false});
    if (!window_) return;
    Graphics::InitParams params{.width = kTargetSize, .height = kTargetSize, .window = window_.get()};
    if (!Graphics::Create(params)) return;
    Graphics::CreateResources(params);
    const std::uint32_t white[4] = {0xFFFFFFFFu, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    texture_ = std::make_shared<Brel::D3D11Texture>();
    texture_->texture = Graphics::GetDevice().CreateTexture2D({.width = 2, .height = 2}, nullptr);
    Graphics::GetContext().UpdateTexture(*texture_->texture, 0, {white, 0});
    texture_->view = Graphics::GetDevice().CreateShaderResourceView(texture_->texture);
    ready_ = texture_->view != nullptr;
    if (ready_) WarmUp();
  }
  ~RenderSetup() {
    texture_.reset();
    Graphics::Release();
  }
  bool Ready() const { return ready_; }
  // One frame through every path, so that the driver compiles its shader variants before timing.
  void WarmUp();
  const Brel::D3D11Texture* Texture() const { return texture_.get(); }

 private:
  std::unique_ptr<vemra::platform::Window> window_;
  std::shared_ptr<Brel::D3D11Texture> texture_;
  bool ready_ = false;
};

RenderSetup& Setup() {
  static RenderSetup setup;
  return setup;
}

void BindSpriteState(const Brel::D3D11Texture* texture) {
  const Graphics::Module& m = Graphics::State();
  Graphics::SetBlendState(Brel::kBlendAlpha);
  Graphics::SetInputLayout(m.shaders.layouts[1].get());
  Graphics::SetVertexShader(m.shaders.vertex[2].get());
  Graphics::SetPixelShader(m.shaders.pixel[2].get());
  Graphics::SetTexture(texture, 0);
  Graphics::SetSampler(0, m.states.sampler[3]);
}

void StartFrame() {
  Graphics::BeginFrame();
  Graphics::Clear(0xFF000000u);
  const float constants[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1};
  Graphics::SetVSConstants(0, constants, sizeof constants);
}

// Quad q: a 2 x 2 pixel square somewhere on the target, as four (x, y, z, u, v) vertices.
void WriteQuad(int q, float* out) {
  const float pixel = 2.0f / float(kTargetSize);
  const float x = -1.0f + float(q % 120) * 2 * pixel, y = 1.0f - float((q / 120) % 120) * 2 * pixel;
  const float quad[20] = {x, y, 0.5f, 0, 0, x + 2 * pixel, y, 0.5f, 1, 0,
                          x, y - 2 * pixel, 0.5f, 0, 1, x + 2 * pixel, y - 2 * pixel, 0.5f, 1, 1};
  std::memcpy(out, quad, sizeof quad);
}

enum class Timed { WholeFrame, UntilPresent };
enum class Constants { Shared, PerQuad };

void RenderSetup::WarmUp() {
  float quad[20];
  for (int round = 0; round < 2; ++round) {
    StartFrame();
    BindSpriteState(texture_.get());
    for (int q = 0; q < 8; ++q) {
      WriteQuad(q, quad);
      Graphics::DrawQuad(quad);
    }
    const Graphics::Module& m = Graphics::State();
    Graphics::GetContext().SetIndexBuffer(m.buffers.indexTable[0]->buffer, gpu::Format::R16_UInt, 0);
    Graphics::GetContext().SetPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
    Graphics::GetContext().DrawIndexed(6, 0, 0);
    Graphics::Present();
  }
}

// One quad at a time as sprites submit them; `draw` false stops short of the draw call.
void SubmitQuadsOneByOne(benchmark::State& state, bool draw, Timed timed = Timed::WholeFrame,
                         Constants constants = Constants::Shared) {
  if (!Setup().Ready()) {
    state.SkipWithError("no GL device");
    return;
  }
  constexpr std::uint32_t kQuadBytes = 4 * 20;
  float quad[20];
  for (auto _ : state) {
    StartFrame();
    for (int q = 0; q < kQuadsPerFrame; ++q) {
      BindSpriteState(Setup().Texture());
      WriteQuad(q, quad);
      if (constants == Constants::PerQuad) {
        const float transform[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, float(q & 1)};
        Graphics::SetVSConstants(0, transform, sizeof transform);
      }
      if (draw) {
        Graphics::DrawQuad(quad);
        continue;
      }
      const Brel::DynamicVertices reserved = Graphics::MapDynamicVertices(kQuadBytes, 20);
      std::memcpy(reserved.data, quad, kQuadBytes);
      Graphics::UnmapDynamicVertices();
      Graphics::BindDynamicVertices(reserved.offset);
    }
    if (timed == Timed::UntilPresent) state.PauseTiming();
    Graphics::Present();
    if (timed == Timed::UntilPresent) state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kQuadsPerFrame);
}

void PerQuadDraws(benchmark::State& state) { SubmitQuadsOneByOne(state, true); }
BENCHMARK(PerQuadDraws)->Unit(benchmark::kMillisecond);

void PerQuadDrawsUntilPresent(benchmark::State& state) { SubmitQuadsOneByOne(state, true, Timed::UntilPresent); }
BENCHMARK(PerQuadDrawsUntilPresent)->Unit(benchmark::kMillisecond);

void PerQuadDrawsWithConstants(benchmark::State& state) {
  SubmitQuadsOneByOne(state, true, Timed::WholeFrame, Constants::PerQuad);
}
BENCHMARK(PerQuadDrawsWithConstants)->Unit(benchmark::kMillisecond);

void PerQuadSubmitWithoutDraw(benchmark::State& state) { SubmitQuadsOneByOne(state, false); }
BENCHMARK(PerQuadSubmitWithoutDraw)->Unit(benchmark::kMillisecond);

void QuadListBatch(benchmark::State& state) {
  if (!Setup().Ready()) {
    state.SkipWithError("no GL device");
    return;
  }
  constexpr std::uint32_t kQuadBytes = 4 * 20;
  for (auto _ : state) {
    StartFrame();
    BindSpriteState(Setup().Texture());
    const Graphics::Module& m = Graphics::State();
    Graphics::GetContext().SetIndexBuffer(m.buffers.indexTable[0]->buffer, gpu::Format::R16_UInt, 0);
    Graphics::GetContext().SetPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
    for (int first = 0; first < kQuadsPerFrame; first += Brel::kQuadListQuads) {
      const int count = std::min<int>(Brel::kQuadListQuads, kQuadsPerFrame - first);
      const Brel::DynamicVertices reserved = Graphics::MapDynamicVertices(count * kQuadBytes, 20);
      auto* out = static_cast<float*>(reserved.data);
      for (int q = 0; q < count; ++q) WriteQuad(first + q, out + q * 20);
      Graphics::UnmapDynamicVertices();
      Graphics::BindDynamicVertices(reserved.offset);
      Graphics::GetContext().DrawIndexed(std::uint32_t(count) * 6, 0, 0);
    }
    Graphics::Present();
  }
  state.SetItemsProcessed(state.iterations() * kQuadsPerFrame);
}
BENCHMARK(QuadListBatch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
