// The screen kinds in a 1280 x 720 scene on the GL backend (a hidden window; headless runs use the
// software rasteriser), one run:
// - ScreenScene/0: 400 sprites a frame; ScreenScene/1: the same sprites under one RIPPLE, one BLUR and
//   one FXLINE (focus wedges), each its own group as scripts start them. The iteration time is the game
//   thread's CPU from BeginFrame up to Present; effects_us is the part the effects take (their update
//   jobs and draws, the screen copy queued); wall_ms is the whole frame's wall time with Present and the
//   render thread's work waited for.
// - ScreenCopy/0-2: the screen picture's copy on the render thread, timed there between two marks after
//   the same sprites: 0 nothing between the marks, 1 the frame's copy (which first has the sprites drawn
//   so far rasterised), 2 a second copy of the same target (the copy alone).
// - FxLineFrame: one FXLINE's update and draw on the game thread, its first frames done; against
//   ConstantUpload, one upload of its 160 constant bytes (map, write, unmap, bind) on the same device.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "effect_files.h"
#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/definition/eft_res_chain.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/play/eft_base.h"
#include "effects/kinds/screen/screen_kinds.h"
#include "effects/kinds/screen/screen_programs.h"
#include "effects/runtime/camera/camera.h"
#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/core/start_up.h"
#include "effects/runtime/core/task_scheduler.h"
#include "effects/runtime/graphics/graphics.h"
#include "effects/runtime/graphics/scoped_map_cb.h"
#include "hidden_window_graphics.h"
#include "render/primitives/primitive.h"

namespace {

namespace Gfx = Brel::D3D11Graphics;
namespace as = vemra::assets;
namespace eft = vemra::assets::eft;

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kSprites = 400;

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Waits until the render thread has run every call made so far and the driver has drawn it (the hidden
// window's swap hands the driver nothing, so a frame that reads no picture back would otherwise leave
// its rasterising out of the wall time).
void Finish() {
  Gfx::GetContext().RunOnBackend([](vemra::gpu::Context&) { glFinish(); });
}

// The window, a sprite texture, and the effects engine as the bridge runs it, for the whole program.
struct Scene {
  Scene() {
    window = CreateHiddenWindowGraphics(kWidth, kHeight);
    if (!window) return;
    std::vector<std::uint32_t> texels(32 * 32);
    for (int i = 0; i < 32 * 32; ++i) texels[i] = (i / 32 / 8 + i % 32 / 8) % 2 ? 0xFF30A0E0u : 0xFFF0D040u;
    texture = std::make_shared<Brel::D3D11Texture>();
    texture->texture = Gfx::GetDevice().CreateTexture2D({.width = 32, .height = 32}, nullptr);
    Gfx::GetContext().UpdateTexture(*texture->texture, 0, {texels.data(), 32 * 4});
    texture->view = Gfx::GetDevice().CreateShaderResourceView(texture->texture);
    texture->width = texture->height = texture->imageWidth = texture->imageHeight = 32;
    sprite.SetTexture(texture, 0.0f, 0.0f, 32.0f, 32.0f);
    for (int i = 0; i < kSprites; ++i)
      places.push_back(Brel::MatrixTranslation(float(i % 40) * 32.0f, float(i / 40) * 72.0f, 0));

    Ov::RegisterScreenKinds();
    Ov::StartUp({});
    Ov::sTask::Instance()->setSingleThread(true);
    random = std::make_unique<Ov::cRandomPool>(7, 0, 1);
    resources = std::make_unique<Ov::cGraphicsResources>();
    graphics = std::make_unique<Ov::sGraphics>(*resources);
    graphics->screenWidth = kWidth;
    graphics->screenHeight = kHeight;
    const Ov::ScreenSize screen = Ov::ScreenSize::Of(kWidth, kHeight);
    cameras = std::make_unique<Ov::sCamera>(screen);
    camera = std::make_unique<Ov::tCamera>(cameras.get(), screen);
    cameras->currentCamera = camera.get();
    effect = std::make_unique<Ov::sEffect>(resources.get());
    // The bridge files each registration in its draw table and draws a group from its render slot.
    graphics->drawHook = [this](std::uint8_t, std::uint16_t, std::uint32_t, Ov::DrawFunction, Ov::Object*) {
      ++registrations;
    };
    effect->textureLookup = [this](std::uint32_t id) -> const Halvex::CFileTexture* {
      return id == 1 || id == 2 ? graphics->screenPicture.picture() : nullptr;
    };
  }
  ~Scene() {
    if (!window) return;
    effect.reset();
    camera.reset();
    cameras.reset();
    Ov::ShutDown();
    chains.clear();
    graphics.reset();
    resources.reset();
    random.reset();
    texture.reset();
    Gfx::Release();
  }

  // A group of one endless element.
  Ov::cEftGroup* Play(as::FieldBlock element) {
    as::EffectDefinition definition;
    definition.elements = {element.Set<std::int16_t>(eft::kFadeIn, 0).Set<std::int16_t>(eft::kKeep, -1)};
    const as::Bytes file = as::WriteEffectDefinition(definition);
    chains.push_back(std::make_unique<Ov::cEftResChain>());
    chains.back()->load(file.data(), file.size());
    return effect->req(*chains.back(), {});
  }

  // One frame of the effects: housekeeping, the scheduler's phases, then each group's draws.
  void EffectFrame(const std::vector<Ov::cEftGroup*>& groups) {
    effect->update();
    Ov::sTask& scheduler = *Ov::sTask::Instance();
    scheduler.update();
    scheduler.updateSequential();
    scheduler.updateParallel();
    scheduler.postUpdate();
    for (Ov::cEftGroup* group : groups) {
      graphics->screenPicture.beginGroupDraw();
      for (Ov::tEftBase* task : group->tasks) task->drawCallback();
    }
  }

  std::unique_ptr<vemra::platform::Window> window;
  std::shared_ptr<Brel::D3D11Texture> texture;
  Brel::Sprite sprite;
  std::vector<Brel::MATRIX> places;
  std::unique_ptr<Ov::cRandomPool> random;
  std::unique_ptr<Ov::cGraphicsResources> resources;
  std::unique_ptr<Ov::sGraphics> graphics;
  std::unique_ptr<Ov::sCamera> cameras;
  std::unique_ptr<Ov::tCamera> camera;
  std::unique_ptr<Ov::sEffect> effect;
  std::vector<std::unique_ptr<Ov::cEftResChain>> chains;
  std::uint64_t registrations = 0;
};

Scene& Shared() {
  static Scene scene;
  return scene;
}

void ScreenScene(benchmark::State& state) {
  Scene& scene = Shared();
  if (!scene.window) return state.SkipWithError("no GL device");
  std::vector<Ov::cEftGroup*> groups;
  if (state.range(0) != 0) {
    groups.push_back(
        scene.Play(as::EffectElement(Ov::kEftRipple).Set<float>(eft::kRippleRadiusStart, 150.0f)));
    groups.push_back(scene.Play(as::EffectElement(Ov::kEftBlur)));
    groups.push_back(scene.Play(as::EffectElement(Ov::kEftFxLine)));
  }
  const Brel::Color4 color = {1, 1, 1, 1};
  double effectSeconds = 0.0, wallSeconds = 0.0;
  for (auto _ : state) {
    const double wallStart = WallSeconds();
    const double start = ThreadCpuSeconds();
    Gfx::BeginFrame();
    Gfx::Clear(0xFF000000u);
    scene.sprite.SetBlend(1);
    for (const Brel::MATRIX& place : scene.places) scene.sprite.Draw(place, color);
    const double effectStart = ThreadCpuSeconds();
    Ov::ResetTempPool(scene.resources->vertexPool);
    Ov::ResetTempPool(scene.resources->indexPool);
    scene.EffectFrame(groups);
    const double end = ThreadCpuSeconds();
    effectSeconds += end - effectStart;
    state.SetIterationTime(end - start);
    Gfx::Present();
    Finish();
    wallSeconds += WallSeconds() - wallStart;
  }
  for (Ov::cEftGroup* group : groups) group->stop();
  state.counters["effects_us"] = 1e6 * effectSeconds / double(state.iterations());
  state.counters["wall_ms"] = 1e3 * wallSeconds / double(state.iterations());
}
BENCHMARK(ScreenScene)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The clocks of the render thread, read there once every call made before has run.
struct RenderThreadMark {
  double wall = 0.0;
  double cpu = 0.0;
};
RenderThreadMark MarkOnRenderThread() {
  RenderThreadMark mark;
  Gfx::GetContext().RunOnBackend([&mark](vemra::gpu::Context&) {
    mark.wall = WallSeconds();
    mark.cpu = ThreadCpuSeconds();
  });
  return mark;
}

void ScreenCopy(benchmark::State& state) {
  Scene& scene = Shared();
  if (!scene.window) return state.SkipWithError("no GL device");
  Ov::cScreenPicture& picture = scene.graphics->screenPicture;
  const Brel::Color4 color = {1, 1, 1, 1};
  double cpuSeconds = 0.0;
  for (auto _ : state) {
    Gfx::BeginFrame();
    Gfx::Clear(0xFF000000u);
    scene.sprite.SetBlend(1);
    for (const Brel::MATRIX& place : scene.places) scene.sprite.Draw(place, color);
    if (state.range(0) == 2) {
      picture.beginGroupDraw();
      picture.picture();
    }
    const RenderThreadMark start = MarkOnRenderThread();
    if (state.range(0) != 0) {
      picture.beginGroupDraw();
      picture.picture();
    }
    const RenderThreadMark end = MarkOnRenderThread();
    state.SetIterationTime(end.wall - start.wall);
    cpuSeconds += end.cpu - start.cpu;
    Gfx::Present();
    Finish();
  }
  state.counters["render_cpu_us"] = 1e6 * cpuSeconds / double(state.iterations());
}
BENCHMARK(ScreenCopy)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

// Frames of small work each: a present, waited for so that the command queue stays short, every kBatch
// iterations.
constexpr int kBatch = 64;

void EndBatch(std::int64_t done) {
  if (done % kBatch != 0) return;
  Gfx::Present();
  Finish();
  Gfx::BeginFrame();
}

void EndFrames() {
  Gfx::Present();
  Finish();
}

void FxLineFrame(benchmark::State& state) {
  Scene& scene = Shared();
  if (!scene.window) return state.SkipWithError("no GL device");
  Ov::cEftGroup* group = scene.Play(as::EffectElement(Ov::kEftFxLine));
  for (int i = 0; i < 3; ++i) scene.EffectFrame({group});
  Ov::tEftBase* task = group->tasks.front();
  Gfx::BeginFrame();
  std::int64_t done = 0;
  std::uint64_t vertexBytes = 0;
  for (auto _ : state) {
    Ov::ResetTempPool(scene.resources->vertexPool);
    const double start = ThreadCpuSeconds();
    task->update();
    task->drawCallback();
    state.SetIterationTime(ThreadCpuSeconds() - start);
    vertexBytes += scene.resources->vertexPool.cursor;
    EndBatch(++done);
  }
  EndFrames();
  group->stop();
  state.counters["vertex_bytes"] = double(vertexBytes) / double(state.iterations());
}
BENCHMARK(FxLineFrame)->UseManualTime()->Iterations(20000)->Unit(benchmark::kMicrosecond);

void ConstantUpload(benchmark::State& state) {
  Scene& scene = Shared();
  if (!scene.window) return state.SkipWithError("no GL device");
  const Halvex::CConstantBuffer* buffer = scene.effect->constantBuffers[Ov::kFxLineConstantSlot].get();
  if (buffer == nullptr) return state.SkipWithError("no FXLINE constants");
  Gfx::BeginFrame();
  std::int64_t done = 0;
  Ov::cbFxLine values{};
  values.mAlpha = 1.0f;
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    {
      Ov::cScopedMapCB<Ov::cbFxLine> constants(buffer);
      values.mRandomSeed += 1;
      std::memcpy(&*constants, &values, sizeof values);
    }
    state.SetIterationTime(ThreadCpuSeconds() - start);
    EndBatch(++done);
  }
  EndFrames();
}
BENCHMARK(ConstantUpload)->UseManualTime()->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
