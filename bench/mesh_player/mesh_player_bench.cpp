// One frame of the demo model through AnimationController3D on the GL backend (a hidden 640 x 360
// window):
// - ControllerFrame/1: the 5,000-vertex tube skinned to 12 bones, its "bend" take playing;
//   ControllerFrame/0: the same mesh drawn unskinned, without a take.
// Counters: update_us, the game thread's CPU for the controller's Update (Advance, Apply,
// UpdateTransforms); render_us, its CPU for Render (the draws submitted, up to Present); frame_cpu_us,
// both together; gl_draws, the GL draws of the frame. Time: the whole frame, Present included. On
// llvmpipe the draw call itself runs the vertex shader over the 5,000 vertices, so render_us here is
// mostly the software driver's.
// - RecordedFrame/1 and /0: the same Update and Render over the recording backend (no driver; every call
//   checked and logged, the log cleared outside the timing): the engine's own game-thread work, an upper
//   bound of it since the recording backend adds its checks and log lines.

#include "hidden_window_graphics.h"
#include "framework/animation/controllers/animation_controller_3d.h"
#include "host/memory/stack_allocator.h"
#include "model_files.h"
#include "platform/gpu/gl/gl_device.h"
#include "platform/gpu/recording/recording_device.h"
#include "platform/window/window.h"
#include "render/device/d3d11_graphics.h"
#include "render/primitives/camera.h"

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace assets = vemra::assets;
namespace Gfx = Brel::D3D11Graphics;

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void WriteFile(const fs::path& path, const assets::Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The tube (4 high, 0.5 wide, standing on y = 0) fits the clip space.
class FixedCamera : public Brel::ICamera {
 public:
  FixedCamera()
      : vp_(Brel::MatrixMultiply(Brel::MatrixScaling(0.3f, 0.4f, 0.1f),
                                 Brel::MatrixTranslation(0, -0.8f, 0.5f))) {}
  const Brel::MATRIX& GetViewMatrix() const override { return vp_; }
  const Brel::MATRIX& GetProjectionMatrix() const override { return vp_; }
  const Brel::MATRIX& GetViewProjectionMatrix() const override { return vp_; }

 private:
  Brel::MATRIX vp_;
};

struct Fixture {
  fs::path folder = fs::temp_directory_path() / ("vemra_mesh_player_bench_" + std::to_string(::getpid()));
  fs::path previous = fs::current_path();
  std::unique_ptr<vemra::platform::Window> window;
  FixedCamera camera;
  bool ready = false;

  Fixture() {
    const assets::DemoModel model = assets::MakeDemoModel("data/model/tube", "data/model/tube_skin");
    WriteFile(folder / "data/model/tube.msh", model.mesh);
    WriteFile(folder / "data/model/tube.tak", model.take);
    WriteFile(folder / "data/model/tube.mat", model.material);
    WriteFile(folder / "data/model/tube_skin.dds",
              assets::WriteDds(model.texture, assets::DdsFormat::Bc1, 0));
    fs::current_path(folder);
    window = CreateHiddenWindowGraphics(640, 360);
    if (!window) return;
    if (!Brel::StackAllocator::Initialize(Brel::StackAllocator::kDefaultSize)) return;
    Brel::CurrentCamera = &camera;
    ready = true;
  }
  ~Fixture() {
    Brel::CurrentCamera = nullptr;
    if (Gfx::IsCreated()) Gfx::Release();
    fs::current_path(previous);
    fs::remove_all(folder);
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void ControllerFrame(benchmark::State& state) {
  const bool skinned = state.range(0) != 0;
  if (!Shared().ready) return state.SkipWithError("no GL device");
  auto set = std::make_shared<Torvan::AnimationSet3D>();
  if (!set->Load(1, "data/model/tube.msh", skinned ? "data/model/tube.tak" : nullptr))
    return state.SkipWithError("the model did not load");
  {
    Torvan::AnimationController3D controller;
    controller.SetAnimationSet(set);
    if (!controller.SetMotion(1, 0)) return state.SkipWithError("no motion");
    Gfx::SetZTest(true);
    Gfx::SetZWrite(true);
    double updateSeconds = 0, renderSeconds = 0, presentSeconds = 0;
    const auto frame = [&] {
      Gfx::BeginFrame();
      Gfx::Clear(0xFF000000u);
      Gfx::SetSampler(0, Gfx::State().states.sampler[3]);
      const double start = ThreadCpuSeconds();
      controller.Update();
      const double updated = ThreadCpuSeconds();
      controller.Render();
      const double rendered = ThreadCpuSeconds();
      Gfx::Present();
      presentSeconds += ThreadCpuSeconds() - rendered;
      updateSeconds += updated - start;
      renderSeconds += rendered - updated;
    };
    // The driver compiles each shader and state combination at its first draw.
    for (int i = 0; i < 3; ++i) frame();
    updateSeconds = renderSeconds = presentSeconds = 0;
    for (auto _ : state) frame();
    const double frames = double(state.iterations());
    state.counters["update_us"] = updateSeconds * 1e6 / frames;
    state.counters["render_us"] = renderSeconds * 1e6 / frames;
    state.counters["frame_cpu_us"] = (updateSeconds + renderSeconds) * 1e6 / frames;
    state.counters["present_cpu_us"] = presentSeconds * 1e6 / frames;
    // Every frame is the same; reading the last one's counters waits for the render thread only once.
    state.counters["gl_draws"] = vemra::gpu::LastFrameCounters(Gfx::GetContext()).draws;
    state.counters["skinned"] = skinned ? 1 : 0;
  }
}
BENCHMARK(ControllerFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void RecordedFrame(benchmark::State& state) {
  const bool skinned = state.range(0) != 0;
  if (!Shared().ready) return state.SkipWithError("no GL device");
  // The GL module of the other benchmarks goes; the recording one takes its place for good.
  static vemra::gpu::RecordingDeviceSet set;
  if (!set.log) {
    Gfx::Release();
    set = vemra::gpu::CreateRecordingDeviceSet({.width = 640, .height = 360});
    Gfx::InitParams params{.width = 640, .height = 360};
    if (!Gfx::Create(params, set)) return state.SkipWithError("no recording device");
    Gfx::CreateResources(params);
  }
  auto animationSet = std::make_shared<Torvan::AnimationSet3D>();
  if (!animationSet->Load(1, "data/model/tube.msh", skinned ? "data/model/tube.tak" : nullptr))
    return state.SkipWithError("the model did not load");
  Torvan::AnimationController3D controller;
  controller.SetAnimationSet(animationSet);
  if (!controller.SetMotion(1, 0)) return state.SkipWithError("no motion");
  Gfx::BeginFrame();
  for (auto _ : state) {
    controller.Update();
    controller.Render();
    state.PauseTiming();
    set.log->Clear();
    state.ResumeTiming();
  }
}
BENCHMARK(RecordedFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
