// The effects graphics on the GL backend (a hidden 1280 x 720 window, drawing replayed on the render
// module's thread as the application runs it; headless runs use the software rasteriser):
// - EffectDraws/N: N textured quads as effect kinds draw them (setMaterial, setShaderConstants, a
//   4-vertex MapTempVB, draw), the game thread's CPU time from BeginFrame up to Present (Present
//   untimed); SpriteDraws/N draws N Brel::Sprites of the same texture at the same places, for the ratio.
//   gl_draws and state_changes_per_draw are the GL backend's counts for one frame.
// - GraphicsStartUp: cGraphicsResources and sGraphics made (buffers, layouts, every program: 2 base and
//   10 variant vertex programs, 72 pixel programs), waited for on the render thread; RenderCreateResources
//   is the render module's CreateResources for comparison. FirstDrawLinkStalls draws once with every
//   shading variant under every pixel variant on fresh programs: worst_ms is the longest of those first
//   draws (the GL program link), total_ms their sum.

#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/graphics/graphics.h"
#include "hidden_window_graphics.h"
#include "platform/gpu/gl/gl_device.h"
#include "render/primitives/primitive.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

namespace Gfx = Brel::D3D11Graphics;

constexpr int kWidth = 1280, kHeight = 720;

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Waits until the render thread has run every call made so far.
void Finish() {
  Gfx::GetContext().RunOnBackend([](vemra::gpu::Context&) {});
}

struct Setup {
  Setup() {
    window = CreateHiddenWindowGraphics(kWidth, kHeight);
    if (!window) return;
    std::vector<std::uint32_t> texels(16 * 16, 0xC0FFFFFFu);
    texture = std::make_shared<Brel::D3D11Texture>();
    texture->texture = Gfx::GetDevice().CreateTexture2D({.width = 16, .height = 16}, nullptr);
    Gfx::GetContext().UpdateTexture(*texture->texture, 0, {texels.data(), 16 * 4});
    texture->view = Gfx::GetDevice().CreateShaderResourceView(texture->texture);
    texture->width = texture->height = texture->imageWidth = texture->imageHeight = 16;
  }
  ~Setup() {
    texture.reset();
    if (window) Gfx::Release();
  }
  std::unique_ptr<vemra::platform::Window> window;
  std::shared_ptr<Brel::D3D11Texture> texture;
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

// Quad i: 16 x 16 pixels somewhere on the screen.
void PlaceOf(std::int64_t i, float& x, float& y) {
  x = float(i % 70) * 18.0f;
  y = float(i / 70 % 38) * 18.0f;
}

void MeasureFrames(benchmark::State& state, const std::function<void()>& draw) {
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    Gfx::BeginFrame();
    Gfx::Clear(0xFF000000u);
    draw();
    state.SetIterationTime(ThreadCpuSeconds() - start);
    Gfx::Present();
  }
  const vemra::gpu::GlFrameCounters counters = vemra::gpu::LastFrameCounters(Gfx::GetContext());
  state.counters["gl_draws"] = counters.draws;
  state.counters["state_changes_per_draw"] = double(counters.stateChanges) / double(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

struct EffectVertex {
  float x, y, z;
  std::uint8_t color[4];
  float u, v;
};
static_assert(sizeof(EffectVertex) == 24);

void EffectDraws(benchmark::State& state) {
  Setup& setup = Shared();
  if (!setup.window) return state.SkipWithError("no GL device");
  Ov::cGraphicsResources resources;
  Ov::sGraphics graphics(resources);
  Ov::sCamera cameras(Ov::ScreenSize::Of(kWidth, kHeight));
  auto texture = Halvex::CreateFileTexture(Halvex::CreateFileTextureData(), 1);
  texture->texture = setup.texture;
  Ov::cShadeParam param;
  param.intensity[0] = state.range(1) != 0 ? 0.8f : 1.0f;  // 1: the tinted variant 6, else 1
  MeasureFrames(state, [&] {
    Ov::ResetTempPool(resources.vertexPool);
    Ov::ResetTempPool(resources.indexPool);
    graphics.bindQuadIndices();
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      const std::uint8_t variant = graphics.setMaterial(1, texture.get(), &param);
      graphics.setShaderConstants(variant, true, &param);
      float x, y;
      PlaceOf(i, x, y);
      {
        Ov::cScopedMapTempVB<Ov::kFormatPositionColorUv> map(resources, 4);
        EffectVertex* out = map.data<EffectVertex>();
        if (out == nullptr) continue;
        out[0] = {x, y, 0.5f, {255, 255, 255, 255}, 0, 0};
        out[1] = {x + 16, y, 0.5f, {255, 255, 255, 255}, 1, 0};
        out[2] = {x + 16, y + 16, 0.5f, {255, 255, 255, 255}, 1, 1};
        out[3] = {x, y + 16, 0.5f, {255, 255, 255, 255}, 0, 1};
      }
      graphics.draw(6, 2);
    }
  });
}
BENCHMARK(EffectDraws)->Args({2000, 0})->Args({2000, 1})->UseManualTime()->Unit(benchmark::kMillisecond);

void SpriteDraws(benchmark::State& state) {
  Setup& setup = Shared();
  if (!setup.window) return state.SkipWithError("no GL device");
  Brel::Sprite sprite;
  sprite.SetTexture(setup.texture, 0.0f, 0.0f, 16.0f, 16.0f);
  sprite.SetBlend(1);
  Gfx::SetSampler(0, Gfx::State().states.sampler[1]);
  std::vector<Brel::MATRIX> places;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    float x, y;
    PlaceOf(i, x, y);
    places.push_back(Brel::MatrixTranslation(x, y, 0));
  }
  const Brel::Color4 color = {1, 1, 1, 1};
  MeasureFrames(state, [&] {
    for (const Brel::MATRIX& place : places) sprite.Draw(place, color);
  });
}
BENCHMARK(SpriteDraws)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void GraphicsStartUp(benchmark::State& state) {
  if (!Shared().window) return state.SkipWithError("no GL device");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto resources = std::make_unique<Ov::cGraphicsResources>();
    auto graphics = std::make_unique<Ov::sGraphics>(*resources);
    Finish();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    graphics.reset();
    resources.reset();
    Finish();
  }
}
BENCHMARK(GraphicsStartUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void RenderCreateResources(benchmark::State& state) {
  if (!Shared().window) return state.SkipWithError("no GL device");
  const Gfx::InitParams params{.width = kWidth, .height = kHeight};
  for (auto _ : state) {
    Gfx::ReleaseResources();
    Finish();
    const auto start = std::chrono::steady_clock::now();
    Gfx::CreateResources(params);
    Finish();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(RenderCreateResources)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void FirstDrawLinkStalls(benchmark::State& state) {
  Setup& setup = Shared();
  if (!setup.window) return state.SkipWithError("no GL device");
  constexpr std::uint8_t kModeOfPixelVariant[6] = {0, 1, 11, 5, 6, 8};
  double worst = 0, total = 0;
  for (auto _ : state) {
    Ov::cGraphicsResources resources;
    Ov::sGraphics graphics(resources);
    auto texture = Halvex::CreateFileTexture(Halvex::CreateFileTextureData(), 1);
    texture->texture = setup.texture;
    Gfx::BeginFrame();
    graphics.bindQuadIndices();
    Finish();
    total = 0;
    for (std::uint8_t variant = 0; variant < Ov::kShadingVariants; ++variant)
      for (std::uint8_t mode : kModeOfPixelVariant) {
        const Halvex::CInputLayoutData* set = resources.standardLayouts.get();
        std::uint32_t format = variant == 0 || variant == 3 || variant == 5 || variant == 7
                                   ? Ov::kFormatPositionColor
                                   : Ov::kFormatPositionColorUv;
        if (variant >= 9)
          set = graphics.layoutSets[variant == 9 ? 1 : variant == 10 ? 2 : 5].get(), format = 0;
        if (std::uint8_t* out = Ov::MapTempVB(resources, 4, set, format))
          std::memset(out, 0, 4 * set->stride(format));
        Ov::UnmapTempVB(resources);
        const Ov::cShadeParam param;
        const auto start = std::chrono::steady_clock::now();
        graphics.setMaterial3(mode, texture.get(), texture.get(), texture.get(), variant);
        graphics.setShaderConstants(variant, false, &param);
        graphics.draw(6, 2);
        Finish();
        const double ms = Milliseconds(std::chrono::steady_clock::now() - start);
        worst = std::max(worst, ms);
        total += ms;
      }
    Gfx::Present();
  }
  state.counters["worst_ms"] = worst;
  state.counters["total_ms"] = total;
}
BENCHMARK(FirstDrawLinkStalls)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
