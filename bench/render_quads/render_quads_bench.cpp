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
//   bound constant buffer) before every quad, as sprites with their own transform and colour do; the
//   GL backend keeps each quad's constants as a block of an array and still hands the run to the
//   driver as one draw;
// - QuadListBatch: all quads written into shared-buffer reservations and drawn 4096 at a time through
//   the quad index list.
// Each frame ends with Present, so the time also holds the driver's per-frame work.
//
// SpriteScene is a whole frame rather than a submission cost: 20,000 alpha-blended textured sprites
// of 32 x 32 to 64 x 64 pixels over a 1280 x 720 back buffer, each submitted as sprites are (its own
// transform and colour constants, then DrawQuad), rasterised and presented. It reports frames per
// wall-clock second; its CPU time is the submitting thread's only, as the rasteriser runs on threads
// of its own (process_cpu_ms counts every thread).

#include "hidden_window_graphics.h"
#include "platform/window/window.h"
#include "render/capture/texture_readback.h"
#include "render/device/d3d11_graphics.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

namespace gpu = vemra::gpu;
namespace Gfx = Brel::D3D11Graphics;

constexpr int kQuadsPerFrame = 10000;

struct TargetSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const TargetSize&) const = default;
};
constexpr TargetSize kQuadTarget{256, 256};
constexpr TargetSize kSceneTarget{1280, 720};

// Texels are RGBA bytes, red in bits 0-7 and alpha in bits 24-31 of each 32-bit value.
std::shared_ptr<Brel::D3D11Texture> MakeTexture(std::uint32_t width, std::uint32_t height,
                                                const std::uint32_t* texels) {
  auto texture = std::make_shared<Brel::D3D11Texture>();
  texture->texture = Gfx::GetDevice().CreateTexture2D({.width = width, .height = height}, nullptr);
  if (!texture->texture) return nullptr;
  Gfx::GetContext().UpdateTexture(*texture->texture, 0, {texels, width * 4});
  texture->view = Gfx::GetDevice().CreateShaderResourceView(texture->texture);
  return texture->view ? texture : nullptr;
}

// A white 64 x 64 disc whose alpha falls to 0 over its outer 8 texels, as a typical sprite image.
std::shared_ptr<Brel::D3D11Texture> MakeSpriteTexture() {
  constexpr int kSize = 64;
  std::vector<std::uint32_t> texels(kSize * kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const float dx = float(x) + 0.5f - kSize / 2.0f, dy = float(y) + 0.5f - kSize / 2.0f;
      const float edge = std::clamp((kSize / 2.0f - std::sqrt(dx * dx + dy * dy)) / 8.0f, 0.0f, 1.0f);
      texels[y * kSize + x] = 0x00FFFFFFu | std::uint32_t(edge * 255.0f + 0.5f) << 24;
    }
  return MakeTexture(kSize, kSize, texels.data());
}

class RenderSetup {
 public:
  explicit RenderSetup(TargetSize size) : size_(size) {
    window_ = CreateHiddenWindowGraphics(size.width, size.height);
    if (!window_) return;
    const std::uint32_t white[4] = {0xFFFFFFFFu, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    texture_ = MakeTexture(2, 2, white);
    spriteTexture_ = MakeSpriteTexture();
    ready_ = texture_ && spriteTexture_;
    if (ready_) WarmUp();
  }
  ~RenderSetup() {
    texture_.reset();
    spriteTexture_.reset();
    Gfx::Release();
  }
  bool Ready() const { return ready_; }
  TargetSize Size() const { return size_; }
  // One frame through every path, so that the driver compiles its shader variants before timing.
  void WarmUp();
  const Brel::D3D11Texture* Texture() const { return texture_.get(); }
  const Brel::D3D11Texture* SpriteTexture() const { return spriteTexture_.get(); }

 private:
  TargetSize size_;
  std::unique_ptr<vemra::platform::Window> window_;
  std::shared_ptr<Brel::D3D11Texture> texture_;
  std::shared_ptr<Brel::D3D11Texture> spriteTexture_;
  bool ready_ = false;
};

// The render module is process-wide, so one device exists at a time: asking for another back-buffer
// size closes the current device before opening the next.
RenderSetup& Setup(TargetSize size = kQuadTarget) {
  static std::unique_ptr<RenderSetup> setup;
  if (!setup || setup->Size() != size) {
    setup.reset();
    setup = std::make_unique<RenderSetup>(size);
  }
  return *setup;
}

void BindSpriteState(const Brel::D3D11Texture* texture) {
  const Gfx::Module& m = Gfx::State();
  Gfx::SetBlendState(Brel::kBlendAlpha);
  Gfx::SetInputLayout(m.shaders.Layout(Brel::BuiltinInputLayout::PositionUv));
  Gfx::SetVertexShader(m.shaders.Vertex(Brel::BuiltinVertexShader::Textured));
  Gfx::SetPixelShader(m.shaders.Pixel(Brel::BuiltinPixelKind::Textured));
  Gfx::SetTexture(texture, 0);
  Gfx::SetSampler(0, m.states.sampler[3]);
}

void StartFrame() {
  Gfx::BeginFrame();
  Gfx::Clear(0xFF000000u);
  const float constants[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1};
  Gfx::SetVSConstants(0, constants, sizeof constants);
}

// Quad q: a 2 x 2 pixel square somewhere on the target, as four (x, y, z, u, v) vertices.
void WriteQuad(int q, float* out) {
  const float pixel = 2.0f / float(kQuadTarget.width);
  const float x = -1.0f + float(q % 120) * 2 * pixel, y = 1.0f - float((q / 120) % 120) * 2 * pixel;
  const float quad[20] = {x,
                          y,
                          0.5f,
                          0,
                          0,
                          x + 2 * pixel,
                          y,
                          0.5f,
                          1,
                          0,
                          x,
                          y - 2 * pixel,
                          0.5f,
                          0,
                          1,
                          x + 2 * pixel,
                          y - 2 * pixel,
                          0.5f,
                          1,
                          1};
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
      Gfx::DrawQuad(quad);
    }
    const Gfx::Module& m = Gfx::State();
    Gfx::GetContext().SetIndexBuffer(m.buffers.indexTable[0]->buffer, gpu::Format::R16_UInt, 0);
    Gfx::GetContext().SetPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
    Gfx::GetContext().DrawIndexed(6, 0, 0);
    Gfx::Present();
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
        Gfx::SetVSConstants(0, transform, sizeof transform);
      }
      if (draw) {
        Gfx::DrawQuad(quad);
        continue;
      }
      const Brel::DynamicVertices reserved = Gfx::MapDynamicVertices(kQuadBytes, 20);
      std::memcpy(reserved.data, quad, kQuadBytes);
      Gfx::UnmapDynamicVertices();
      Gfx::BindDynamicVertices(reserved.offset);
    }
    if (timed == Timed::UntilPresent) state.PauseTiming();
    Gfx::Present();
    if (timed == Timed::UntilPresent) state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kQuadsPerFrame);
}

void PerQuadDraws(benchmark::State& state) { SubmitQuadsOneByOne(state, true); }
BENCHMARK(PerQuadDraws)->Unit(benchmark::kMillisecond);

void PerQuadDrawsUntilPresent(benchmark::State& state) {
  SubmitQuadsOneByOne(state, true, Timed::UntilPresent);
}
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
    const Gfx::Module& m = Gfx::State();
    Gfx::GetContext().SetIndexBuffer(m.buffers.indexTable[0]->buffer, gpu::Format::R16_UInt, 0);
    Gfx::GetContext().SetPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
    for (int first = 0; first < kQuadsPerFrame; first += Brel::kQuadListQuads) {
      const int count = std::min<int>(Brel::kQuadListQuads, kQuadsPerFrame - first);
      const Brel::DynamicVertices reserved = Gfx::MapDynamicVertices(count * kQuadBytes, 20);
      auto* out = static_cast<float*>(reserved.data);
      for (int q = 0; q < count; ++q) WriteQuad(first + q, out + q * 20);
      Gfx::UnmapDynamicVertices();
      Gfx::BindDynamicVertices(reserved.offset);
      Gfx::GetContext().DrawIndexed(std::uint32_t(count) * 6, 0, 0);
    }
    Gfx::Present();
  }
  state.SetItemsProcessed(state.iterations() * kQuadsPerFrame);
}
BENCHMARK(QuadListBatch)->Unit(benchmark::kMillisecond);

constexpr int kSceneSprites = 20000;

struct Sprite {
  float x = 0, y = 0;  // top-left corner in pixels
  float size = 0;      // 32 to 64 pixels square
  float color[4] = {};
};

// The same scene on every run: positions cover the whole target (sprites may overhang its edges),
// colours are half to fully opaque.
std::vector<Sprite> MakeScene() {
  std::uint32_t seed = 12345;
  auto next = [&seed](float low, float high) {
    seed = seed * 1664525u + 1013904223u;
    return low + (high - low) * float(seed >> 8) / float(1u << 24);
  };
  std::vector<Sprite> sprites(kSceneSprites);
  for (Sprite& sprite : sprites) {
    sprite.size = std::floor(next(32, 65));
    sprite.x = next(-sprite.size / 2, float(kSceneTarget.width) - sprite.size / 2);
    sprite.y = next(-sprite.size / 2, float(kSceneTarget.height) - sprite.size / 2);
    sprite.color[0] = next(0.2f, 1);
    sprite.color[1] = next(0.2f, 1);
    sprite.color[2] = next(0.2f, 1);
    sprite.color[3] = next(0.5f, 1);
  }
  return sprites;
}

// Constants layout of vertex shader 2: `mat_wvp` (16 floats, row vectors) then `color`. The
// transform moves the sprite's own pixel rectangle to its place and maps pixels to clip space.
void DrawSprite(const Sprite& sprite, const Brel::D3D11Texture* texture) {
  const float w = float(kSceneTarget.width), h = float(kSceneTarget.height);
  const float constants[20] = {2 / w,
                               0,
                               0,
                               0,
                               0,
                               -2 / h,
                               0,
                               0,
                               0,
                               0,
                               1,
                               0,
                               2 * sprite.x / w - 1,
                               1 - 2 * sprite.y / h,
                               0.5f,
                               1,
                               sprite.color[0],
                               sprite.color[1],
                               sprite.color[2],
                               sprite.color[3]};
  const float s = sprite.size;
  const float quad[20] = {0, 0, 0, 0, 0, s, 0, 0, 1, 0, 0, s, 0, 0, 1, s, s, 0, 1, 1};
  BindSpriteState(texture);
  Gfx::SetVSConstants(0, constants, sizeof constants);
  Gfx::DrawQuad(quad);
}

void DrawScene(const std::vector<Sprite>& sprites, const Brel::D3D11Texture* texture) {
  StartFrame();
  for (const Sprite& sprite : sprites) DrawSprite(sprite, texture);
}

// Share of back-buffer pixels that are not the clear colour; guards against timing a frame that
// draws nothing.
double CoveredShare() {
  Brel::ReadBackPixels pixels;
  if (!Brel::ReadBackTexture(Gfx::State().backBuffer->texture.get(), pixels)) return 0;
  std::size_t covered = 0;
  for (std::uint32_t y = 0; y < pixels.height; ++y)
    for (std::uint32_t x = 0; x < pixels.width; ++x) {
      const std::uint8_t* texel = &pixels.bytes[std::size_t(y) * pixels.rowPitch + x * 4];
      covered += texel[0] + texel[1] + texel[2] != 0;
    }
  return double(covered) / double(std::size_t(pixels.width) * pixels.height);
}

// CPU time of every thread of the process, the rasteriser's included.
double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void SpriteScene(benchmark::State& state) {
  if (!Setup(kSceneTarget).Ready()) {
    state.SkipWithError("no GL device");
    return;
  }
  const std::vector<Sprite> sprites = MakeScene();
  const Brel::D3D11Texture* texture = Setup(kSceneTarget).SpriteTexture();
  DrawScene(sprites, texture);
  const double covered = CoveredShare();
  Gfx::Present();
  if (covered < 0.5) {
    state.SkipWithError("the scene left most of the screen empty");
    return;
  }
  const double processCpuStart = ProcessCpuSeconds();
  for (auto _ : state) {
    DrawScene(sprites, texture);
    Gfx::Present();
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["process_cpu_ms"] =
      benchmark::Counter((ProcessCpuSeconds() - processCpuStart) * 1000, benchmark::Counter::kAvgIterations);
  state.counters["covered"] = covered;
  state.SetItemsProcessed(state.iterations() * kSceneSprites);
}
// Real time: the frame rate is wall-clock frames, the rasteriser's threads included.
BENCHMARK(SpriteScene)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
