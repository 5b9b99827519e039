// DriverOnlyQuads: the driver's own share of the sprite scenes. The same 10,000 quads of 3 x 3 pixels,
// already in clip space with their colour, go to GL as indexed draws of the shared quad index list
// through a pass-through vertex shader; no engine work per quad. The time is the game thread's from the
// first binding to the call of Present; present_cpu_ms is Present's own CPU on that thread. fps counts
// whole frames on the wall clock, Present and the driver's rasterisation included: the most the driver
// allows the sprite scenes of ScriptSpritesFps/10000/3 when the engine's work costs nothing.

#include "hidden_window_graphics.h"
#include "platform/gpu/gl/gl_device.h"
#include "platform/window/window.h"
#include "render/device/d3d11_graphics.h"
#include "slot_frames.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

namespace Gfx = Brel::D3D11Graphics;
namespace gpu = vemra::gpu;

constexpr int kQuads = 10000;
constexpr int kVertexFloats = 10;  // clip position, colour, texture coordinate

std::vector<float> ClipSpaceQuads() {
  std::vector<float> quads(std::size_t(kQuads) * 4 * kVertexFloats);
  for (int i = 0; i < kQuads; ++i) {
    const float x = float(i * 37 % 1270), y = float(i * 53 % 710);
    for (int corner = 0; corner < 4; ++corner) {
      float* v = &quads[(std::size_t(i) * 4 + std::size_t(corner)) * kVertexFloats];
      const float u = float(corner & 1), t = float(corner >> 1);
      const float vertex[kVertexFloats] = {
          (x + 3 * u) / 640 - 1, 1 - (y + 3 * t) / 360, 0, 1, 1, 1, 1, 0.9f, u, t};
      std::memcpy(v, vertex, sizeof vertex);
    }
  }
  return quads;
}

void DriverOnlyQuads(benchmark::State& state) {
  auto window = CreateHiddenWindowGraphics(1280, 720);
  if (!window) {
    state.SkipWithError("no GL device");
    return;
  }
  {
    std::uint32_t texels[16];
    std::fill_n(texels, 16, 0xFF40C0FFu);
    auto texture = std::make_shared<Brel::D3D11Texture>();
    texture->texture = Gfx::GetDevice().CreateTexture2D({.width = 4, .height = 4}, nullptr);
    Gfx::GetContext().UpdateTexture(*texture->texture, 0, {texels, 16});
    texture->view = Gfx::GetDevice().CreateShaderResourceView(texture->texture);
    gpu::VertexShaderDesc desc;
    desc.source =
        "in vec4 in_position;\nin vec4 in_color;\nin vec2 in_texcoord;\nout vec4 vs_color;\nout vec2 "
        "vs_texcoord;\n"
        "void main() { gl_Position = in_position; vs_color = in_color; vs_texcoord = in_texcoord; }\n";
    desc.inputs = {{"POSITION", 0, "in_position"}, {"COLOR", 0, "in_color"}, {"TEXCOORD", 0, "in_texcoord"}};
    const auto shader = Gfx::CreateVertexShader(desc);
    constexpr Brel::InputElementRecord kLayout[] = {
        {0, 0, Brel::kInputFloat4, 0, Brel::kSemanticPosition, 0},
        {0, 16, Brel::kInputFloat4, 0, Brel::kSemanticColor, 0},
        {0, 32, Brel::kInputFloat2, 0, Brel::kSemanticTexcoord, 0}};
    const auto layout = Gfx::CreateInputLayout(kLayout, 3, *shader);
    const std::vector<float> quads = ClipSpaceQuads();
    const auto bytes = std::uint32_t(quads.size() * sizeof(float));
    gpu::Context& context = Gfx::GetContext();
    double presentSeconds = 0;
    const double start = bench_slots::WallSeconds();
    for (auto _ : state) {
      Gfx::BeginFrame();
      Gfx::Clear(0xFF000000u);
      Gfx::SetVertexShader(shader.get());
      Gfx::SetPixelShader(Gfx::State().shaders.Pixel(Brel::BuiltinPixelKind::Textured));
      Gfx::SetBlendState(Brel::kBlendAlpha);
      Gfx::SetTexture(texture.get(), 0);
      Gfx::SetInputLayout(layout.get());
      const Brel::DynamicVertices reserved = Gfx::MapDynamicVertices(bytes, kVertexFloats * sizeof(float));
      std::memcpy(reserved.data, quads.data(), bytes);
      Gfx::UnmapDynamicVertices();
      Gfx::BindDynamicVertices(reserved.offset);
      context.SetIndexBuffer(Gfx::State().buffers.indexTable[0]->buffer, gpu::Format::R16_UInt, 0);
      context.SetPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
      for (int first = 0; first < kQuads; first += int(Brel::kQuadListQuads)) {
        const int count = std::min(int(Brel::kQuadListQuads), kQuads - first);
        context.DrawIndexed(std::uint32_t(count) * 6, 0, first * 4);
      }
      state.PauseTiming();
      const double before = bench_slots::ThreadCpuSeconds();
      Gfx::Present();
      presentSeconds += bench_slots::ThreadCpuSeconds() - before;
      state.ResumeTiming();
    }
    const double frames = double(state.iterations());
    state.counters["fps"] = frames / (bench_slots::WallSeconds() - start);
    state.counters["present_cpu_ms"] = presentSeconds * 1e3 / frames;
    state.SetItemsProcessed(state.iterations() * kQuads);
  }
  Gfx::Release();
}
BENCHMARK(DriverOnlyQuads)->Unit(benchmark::kMillisecond);

}  // namespace
