// The geometry kinds at load: every frame 500 RINGs of 64 divisions, 500 SHINEs of 32 rays and 200 ORBs
// of 16 x 16, each its own group, each task drawn once.
//
// - VertexWriting/<kind> (0 RING, 1 SHINE, 2 ORB): the kind's draw record and vertex writing for all its
//   tasks into a host buffer, against PrecomputedVertices/<kind>, a loop that writes the same vertex
//   bytes (same layout and count) from values worked out beforehand. Items are vertices; no device.
// - PrecomputedFrameVertices: that loop over a whole frame's tasks (every kind, in the frame's order),
//   each task's vertices after the last one's in a destination the size of the frame's (3.1 MB, reused
//   each iteration, on huge pages), as the frame's writers fill the stream; PrecomputedVertices writes every
//   task over the same 5 KB, which never leaves the first-level cache. The values, stores and loop are the
//   same. ColdFrameVertices runs it into a destination flushed out of the caches before each pass, as the
//   frame's stream is when its draws write it again.
// - GeometryFrame/0 is the empty frame (BeginFrame, Clear, Present) and GeometryFrame/1 the same frame
//   with the 1,200 tasks' update (one scheduler thread: all of it on the game thread) and draws, on the
//   GL backend over a hidden 1280 x 720 window (headless runs use the software rasteriser). The
//   iteration time is the wall clock with Present and the render thread's work waited for; effects_ms is
//   the game thread's CPU for the effects (update_ms their update, draw_ms their draws),
//   cpu_ns_per_vertex that over the vertices written, gl_draws the GL draws of the frame and
//   gl_draws_per_task the draws above the empty frame's per task. ratio_precomputed is
//   cpu_ns_per_vertex over the PrecomputedVertices rows' time a vertex (weighted by the kinds' vertices),
//   ratio_frame_sized over PrecomputedFrameVertices', each from those rows as run earlier in the same
//   process (NaN where they did not run first).

#include <benchmark/benchmark.h>
#include <emmintrin.h>  // _mm_clflush

#include <algorithm>
#include <array>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "effect_files.h"
#include "row_counters.h"
#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/definition/eft_res_chain.h"
#include "effects/kinds/geometry/eft_orb.h"
#include "effects/kinds/geometry/eft_ring.h"
#include "effects/kinds/geometry/eft_shine.h"
#include "effects/kinds/geometry/faded_color.h"
#include "effects/kinds/geometry/geometry_kinds.h"
#include "effects/kinds/play/draw_timing.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/runtime/camera/camera.h"
#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/core/start_up.h"
#include "effects/runtime/core/task_scheduler.h"
#include "effects/runtime/graphics/graphics.h"
#include "effects/runtime/graphics/vertex_formats.h"
#include "frame_clocks.h"
#include "hidden_window_graphics.h"
#include "platform/gpu/gl/gl_device.h"
#include "platform/system/huge_pages.h"

namespace {

namespace Gfx = Brel::D3D11Graphics;
namespace as = vemra::assets;
namespace eft = vemra::assets::eft;

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kRings = 500, kShines = 500, kOrbs = 200;
constexpr int kTasks = kRings + kShines + kOrbs;

// The vertices a frame writes: 65 columns of 3 a ring, the centre and 32 rim points a shine, 16 rows of
// 17 an orb.
constexpr std::uint32_t kRingVertices = 65 * 3, kShineVertices = 33, kOrbVertices = 16 * 17;
constexpr double kFrameVertices =
    double(kRings) * kRingVertices + double(kShines) * kShineVertices + double(kOrbs) * kOrbVertices;

// The endless elements, as a demo would colour them: changing colours, a turning ring, a flickering
// shine, an orb on a colour loop.
as::FieldBlock Endless(std::uint8_t kind) {
  return as::EffectElement(kind).Set<std::int16_t>(eft::kFadeIn, 0).Set<std::int16_t>(eft::kKeep, -1);
}
as::FieldBlock RingElement() {
  return Endless(Ov::kEftRing)
      .Set<std::uint8_t>(eft::kRingDivisions, 64)
      .Set<float>(eft::kRingInnerRadius, 10.0f)
      .Set<float>(eft::kRingOuterRadius, 24.0f)
      .Set<float>(eft::kRingRotationTo + 4, 2.0f)
      .Set<std::uint8_t>(eft::kRingAlphaWaves, 4)
      .Set<std::uint32_t>(eft::kRingMiddleColor, 0xFFFFD080u);
}
as::FieldBlock ShineElement() {
  return Endless(Ov::kEftShine)
      .Set<std::uint8_t>(eft::kShineRays, 32)
      .Set<float>(eft::kShineLength, 20.0f)
      .Set<float>(eft::kShineLength + 4, 20.0f)
      .Set<std::uint8_t>(eft::kShineFlickerMode, 1)
      .Set<std::uint8_t>(eft::kShineFlickerDepth, 40);
}
as::FieldBlock OrbElement() {
  return Endless(Ov::kEftOrb)
      .Set<float>(eft::kOrbRadius, 16.0f)
      .Set<float>(eft::kOrbRadius + 4, 16.0f)
      .Set<float>(eft::kOrbVerticalRadius, 16.0f)
      .Set<float>(eft::kOrbVerticalRadius + 4, 16.0f)
      .Set<std::uint8_t>(eft::kOrbColorLoop, 3)
      .Set<std::uint32_t>(eft::kOrbTopColor + 4, 0xC02080FFu);
}

// The effects engine with the geometry tasks, each its own group spread over the camera's view; with
// `graphics` the GL device on a hidden window and the effects graphics over it.
struct Scene {
  explicit Scene(bool withGraphics) {
    if (withGraphics) {
      window = CreateHiddenWindowGraphics(kWidth, kHeight);
      if (!window) return;
    }
    Ov::RegisterGeometryKinds();
    Ov::StartUp({});
    Ov::sTask::Instance()->setSingleThread(true);
    random = std::make_unique<Ov::cRandomPool>(7, 0, 1);
    const Ov::ScreenSize screen = Ov::ScreenSize::Of(kWidth, kHeight);
    if (withGraphics) {
      resources = std::make_unique<Ov::cGraphicsResources>();
      graphics = std::make_unique<Ov::sGraphics>(*resources);
      graphics->screenWidth = kWidth;
      graphics->screenHeight = kHeight;
      // The bridge files each registration in its draw table; here every task is drawn below.
      graphics->drawHook = [](std::uint8_t, std::uint16_t, std::uint32_t, Ov::DrawFunction, Ov::Object*) {};
    }
    cameras = std::make_unique<Ov::sCamera>(screen);
    camera = std::make_unique<Ov::tCamera>(cameras.get(), screen);
    cameras->currentCamera = camera.get();
    effect = std::make_unique<Ov::sEffect>(resources.get());
    Play(RingElement(), kRings, rings);
    Play(ShineElement(), kShines, shines);
    Play(OrbElement(), kOrbs, orbs);
    for (int i = 0; i < 30; ++i) Frame();
  }
  ~Scene() {
    effect.reset();
    camera.reset();
    cameras.reset();
    Ov::ShutDown();
    graphics.reset();
    resources.reset();
    random.reset();
    if (window) Gfx::Release();
  }

  template <class Task>
  void Play(const as::FieldBlock& element, int count, std::vector<Task*>& tasks) {
    as::EffectDefinition definition;
    definition.elements = {element};
    const as::Bytes file = as::WriteEffectDefinition(definition);
    chains.push_back(std::make_unique<Ov::cEftResChain>());
    chains.back()->load(file.data(), file.size());
    for (int i = 0; i < count; ++i) {
      // A 40 x 30 grid over about 640 x 300 units around the origin, each kind a little apart.
      const int at = int(all.size());
      const Ov::Vec3 place(float(at % 40) * 16.0f - 312.0f, float(at / 40) * 10.0f - 150.0f, 0.0f);
      Ov::cEftGroup* group = effect->req(*chains.back(), Ov::cAttachmentRot(place));
      tasks.push_back(static_cast<Task*>(group->tasks.at(0)));
      all.push_back(group->tasks.at(0));
    }
  }

  // Housekeeping and the scheduler's phases.
  void Frame() {
    effect->update();
    Ov::sTask& scheduler = *Ov::sTask::Instance();
    scheduler.update();
    scheduler.updateSequential();
    scheduler.updateParallel();
    scheduler.postUpdate();
  }

  std::unique_ptr<vemra::platform::Window> window;
  std::unique_ptr<Ov::cRandomPool> random;
  std::unique_ptr<Ov::cGraphicsResources> resources;
  std::unique_ptr<Ov::sGraphics> graphics;
  std::unique_ptr<Ov::sCamera> cameras;
  std::unique_ptr<Ov::tCamera> camera;
  std::unique_ptr<Ov::sEffect> effect;
  std::vector<std::unique_ptr<Ov::cEftResChain>> chains;
  std::vector<Ov::tEftRing*> rings;
  std::vector<Ov::tEftShine*> shines;
  std::vector<Ov::tEftOrb*> orbs;
  std::vector<Ov::tEftBase*> all;
  double emptyFrameDraws = 0.0;  // GL draws of the empty frame, counted at the warm-up
};

// The 20-byte RING vertex (standard format 21).
struct RingVertex {
  float x, y, z, angle;
  Ov::VertexColor color;
};
static_assert(sizeof(RingVertex) == 20);

// The counters any row of this program reports; see row_counters.h.
void SetCounters(benchmark::State& state,
                 std::initializer_list<std::pair<const char*, benchmark::Counter>> measured) {
  SetRowCounters(state,
                 {"ns_per_vertex", "gl_draws", "effects_ms", "update_ms", "draw_ms", "cpu_ns_per_vertex",
                  "gl_draws_per_task", "ratio_precomputed", "ratio_frame_sized"},
                 measured);
}

// Nanoseconds per vertex of the wall time, for `vertices` written each iteration.
benchmark::Counter NsPerVertex(const benchmark::State& state, std::int64_t vertices) {
  return benchmark::Counter(double(std::int64_t(state.iterations()) * vertices),
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void VertexWriting(benchmark::State& state) {
  Scene scene(false);
  const int kind = int(state.range(0));
  std::vector<std::uint8_t> out(kOrbVertices * sizeof(RingVertex));
  for (auto _ : state) {
    if (kind == 0) {
      for (const Ov::tEftRing* ring : scene.rings) {
        ring->writeColumns(ring->makeDrawRecord(), out.data());
        benchmark::DoNotOptimize(out.data());
      }
    } else if (kind == 1) {
      for (const Ov::tEftShine* shine : scene.shines) {
        const std::uint8_t hue = shine->group->header.hueShift;
        shine->writeFan(reinterpret_cast<Ov::VertexPositionColor*>(out.data()),
                        Ov::FadedColor(shine->centerColor.currentValue, hue, shine->fade),
                        Ov::FadedColor(shine->rimColor.currentValue, hue, shine->fade), false);
        benchmark::DoNotOptimize(out.data());
      }
    } else {
      for (const Ov::tEftOrb* orb : scene.orbs) {
        orb->writeGrid(orb->makeDrawRecord(), Ov::tEftOrb::Form::kUntextured, out.data());
        benchmark::DoNotOptimize(out.data());
      }
    }
  }
  const std::int64_t vertices = kind == 0   ? kRings * kRingVertices
                                : kind == 1 ? kShines * kShineVertices
                                            : kOrbs * kOrbVertices;
  state.SetItemsProcessed(std::int64_t(state.iterations()) * vertices);
  SetCounters(state, {{"ns_per_vertex", NsPerVertex(state, vertices)}});
}
BENCHMARK(VertexWriting)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The yardsticks' inputs: each vertex's position, angle and colour, worked out beforehand.
struct PrecomputedValues {
  Ov::Vec3 position;
  float angle;
  Ov::Color color;
};
using PrecomputedTask = std::vector<PrecomputedValues>;

constexpr int kTaskCounts[3] = {kRings, kShines, kOrbs};
constexpr std::uint32_t kTaskVertices[3] = {kRingVertices, kShineVertices, kOrbVertices};

std::vector<PrecomputedTask> PrecomputedTasks(int kind) {
  std::vector<PrecomputedTask> tasks(kTaskCounts[kind], PrecomputedTask(kTaskVertices[kind]));
  for (std::size_t t = 0; t < tasks.size(); ++t)
    for (std::uint32_t v = 0; v < kTaskVertices[kind]; ++v)
      tasks[t][v] = {Ov::Vec3(float(t), float(v), 1.0f), float(v) * 0.1f, Ov::Color(0x80FFFFFFu + v)};
  return tasks;
}

// Writes one task's vertex bytes at `at` in the kind's layout; answers where they end.
[[gnu::always_inline]] inline std::uint8_t* WritePrecomputedTask(int kind, const PrecomputedTask& task,
                                                                 std::uint8_t* at) {
  if (kind == 0) {
    auto* vertex = reinterpret_cast<RingVertex*>(at);
    for (const PrecomputedValues& v : task)
      *vertex++ = {v.position.x, v.position.y, v.position.z, v.angle, Ov::VertexColor(v.color)};
    return reinterpret_cast<std::uint8_t*>(vertex);
  }
  auto* vertex = reinterpret_cast<Ov::VertexPositionColor*>(at);
  for (const PrecomputedValues& v : task) *vertex++ = {v.position, Ov::VertexColor(v.color)};
  return reinterpret_cast<std::uint8_t*>(vertex);
}

// The same vertex bytes, per task and vertex, from the values above.
// Aligned so that the loop's place in the cache lines, and with it its speed, does not move with
// unrelated code between builds: a 16-byte shift changed its time by up to 20%.
[[gnu::aligned(64)]] void PrecomputedVertices(benchmark::State& state) {
  const int kind = int(state.range(0));
  const std::vector<PrecomputedTask> tasks = PrecomputedTasks(kind);
  std::vector<std::uint8_t> out(kOrbVertices * sizeof(RingVertex));
  for (auto _ : state) {
    for (const PrecomputedTask& task : tasks) {
      WritePrecomputedTask(kind, task, out.data());
      benchmark::DoNotOptimize(out.data());
    }
  }
  const std::int64_t vertices = std::int64_t(kTaskCounts[kind]) * kTaskVertices[kind];
  state.SetItemsProcessed(std::int64_t(state.iterations()) * vertices);
  SetCounters(state, {{"ns_per_vertex", NsPerVertex(state, vertices)}});
}
BENCHMARK(PrecomputedVertices)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The frame's tasks of every kind for the frame-sized loops, and the bytes of their vertices.
std::array<std::vector<PrecomputedTask>, 3> FrameTasks(std::size_t& bytes) {
  std::array<std::vector<PrecomputedTask>, 3> tasks;
  bytes = 0;
  for (int kind = 0; kind < 3; ++kind) {
    tasks[kind] = PrecomputedTasks(kind);
    bytes += std::size_t(kTaskCounts[kind]) * kTaskVertices[kind] *
             (kind == 0 ? sizeof(RingVertex) : sizeof(Ov::VertexPositionColor));
  }
  return tasks;
}

// The frame's tasks' vertices, each task's after the last one's from `at`.
[[gnu::always_inline]] inline void WriteFrameTasks(const std::array<std::vector<PrecomputedTask>, 3>& tasks,
                                                   std::uint8_t* at) {
  for (int kind = 0; kind < 3; ++kind) {
    for (const PrecomputedTask& task : tasks[kind]) {
      std::uint8_t* end = WritePrecomputedTask(kind, task, at);
      benchmark::DoNotOptimize(at);
      at = end;
    }
  }
}

void SetFrameCounters(benchmark::State& state) {
  const std::int64_t vertices = std::int64_t(kFrameVertices);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * vertices);
  SetCounters(state, {{"ns_per_vertex", NsPerVertex(state, vertices)}});
}

// PrecomputedVertices' loop over the frame's tasks of every kind, each task's vertices following the
// last one's in a destination of the frame's size, as the frame's writers lay them out in the stream.
[[gnu::aligned(64)]] void PrecomputedFrameVertices(benchmark::State& state) {
  std::size_t bytes = 0;
  const std::array<std::vector<PrecomputedTask>, 3> tasks = FrameTasks(bytes);
  // In memory like the stream's (the threaded set's write map, on huge pages).
  std::vector<std::uint8_t, vemra::platform::HugePageAllocator<std::uint8_t>> out(bytes);
  for (auto _ : state) {
    WriteFrameTasks(tasks, out.data());
  }
  SetFrameCounters(state);
}
BENCHMARK(PrecomputedFrameVertices)->Unit(benchmark::kMicrosecond);

// The same loop into memory that no cache holds: the destination (on huge pages, as the stream's write
// map is) is flushed out of every cache before each pass, untimed. In the frame the stream's lines were
// last touched some 70-140 ms before, by the render thread's copy on another core, and its rasterising
// and the machine's other work have pushed them out by then; this row is what writing them costs the
// same loop. (Not named as a yardstick, so that runs filtered on those leave it out: its passes take
// longer than the timed part.)
[[gnu::aligned(64)]] void ColdFrameVertices(benchmark::State& state) {
  std::size_t bytes = 0;
  const std::array<std::vector<PrecomputedTask>, 3> tasks = FrameTasks(bytes);
  std::vector<std::uint8_t, vemra::platform::HugePageAllocator<std::uint8_t>> out(bytes);
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t line = 0; line < bytes; line += 64) _mm_clflush(out.data() + line);
    _mm_mfence();
    state.ResumeTiming();
    WriteFrameTasks(tasks, out.data());
  }
  SetFrameCounters(state);
}
BENCHMARK(ColdFrameVertices)->Unit(benchmark::kMicrosecond);

// The yardstick rows' CPU time a vertex as reported (medians of their repetitions), for the frame's
// ratios: NaN until a row has run.
struct Yardsticks {
  static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  std::array<double, 3> precomputed = {kNone, kNone, kNone};
  double frameSized = kNone;

  // cpu_ns_per_vertex over the PrecomputedVertices rows, weighted by each kind's vertices a frame.
  double precomputedRatio(double frameNs) const {
    double ns = 0;
    for (int kind = 0; kind < 3; ++kind) ns += precomputed[kind] * kTaskCounts[kind] * kTaskVertices[kind];
    ns /= kFrameVertices;
    return frameNs / ns;
  }
};
Yardsticks& ReportedYardsticks() {
  static Yardsticks yardsticks;
  return yardsticks;
}

// The display reporter the flags ask for, noting the yardstick rows' times as they are reported.
class YardstickNotes : public benchmark::BenchmarkReporter {
 public:
  YardstickNotes() : shown_(benchmark::CreateDefaultDisplayReporter()) {}
  bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<double> ns;
    for (const Run& run : runs) {
      const auto counter = run.counters.find("ns_per_vertex");
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && counter != run.counters.end())
        ns.push_back(counter->second.value * 1e9);  // the library hands it over in seconds
    }
    if (!ns.empty()) {
      std::sort(ns.begin(), ns.end());
      const double median =
          ns.size() % 2 ? ns[ns.size() / 2] : (ns[ns.size() / 2 - 1] + ns[ns.size() / 2]) / 2;
      const std::string name = runs.front().run_name.function_name;
      const std::string& arg = runs.front().run_name.args;
      Yardsticks& noted = ReportedYardsticks();
      if (name == "PrecomputedVertices" && (arg == "0" || arg == "1" || arg == "2"))
        noted.precomputed[arg[0] - '0'] = median;
      else if (name == "PrecomputedFrameVertices")
        noted.frameSized = median;
    }
    shown_->ReportRuns(runs);
  }
  void Finalize() override { shown_->Finalize(); }

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> shown_;
};

// The game thread's CPU seconds of one frame's effects: the update (housekeeping and the scheduler's
// phases) and the draws.
struct EffectSeconds {
  double update = 0.0;
  double draw = 0.0;
  EffectSeconds& operator+=(const EffectSeconds& other) {
    update += other.update, draw += other.draw;
    return *this;
  }
};

// One frame on the device, with or without the effects.
EffectSeconds DeviceFrame(Scene& scene, bool withEffects) {
  EffectSeconds seconds;
  Gfx::BeginFrame();
  Gfx::Clear(0xFF000000u);
  if (withEffects) {
    const double start = ThreadCpuSeconds();
    Ov::ResetTempPool(scene.resources->vertexPool);
    Ov::ResetTempPool(scene.resources->indexPool);
    scene.Frame();
    const double updated = ThreadCpuSeconds();
    {
      // Drawn in a row like a group's tasks: timed as one run of draws.
      const Ov::cTaskDrawRun timing;
      for (Ov::tEftBase* task : scene.all) task->drawCallback();
    }
    seconds = {updated - start, ThreadCpuSeconds() - updated};
  }
  Gfx::Present();
  FinishRenderThread();
  return seconds;
}

Scene& SharedGlScene() {
  static Scene scene(true);
  static bool warm = false;
  // Programs link at their first draw: leave that out of the timed frames. The empty frame's draws are
  // counted here too, so that a run of the full frame alone reports the draws per task.
  if (scene.window && !warm) {
    for (int i = 0; i < 3; ++i) DeviceFrame(scene, true);
    DeviceFrame(scene, false);
    scene.emptyFrameDraws = vemra::gpu::LastFrameCounters(Gfx::GetContext()).draws;
    warm = true;
  }
  return scene;
}

void GeometryFrame(benchmark::State& state) {
  Scene& scene = SharedGlScene();
  if (!scene.window) return state.SkipWithError("no GL device");
  const bool withEffects = state.range(0) != 0;
  EffectSeconds effectSeconds;
  for (auto _ : state) {
    const double wallStart = WallSeconds();
    effectSeconds += DeviceFrame(scene, withEffects);
    state.SetIterationTime(WallSeconds() - wallStart);
  }
  const double draws = vemra::gpu::LastFrameCounters(Gfx::GetContext()).draws;
  if (!withEffects) return SetCounters(state, {{"gl_draws", draws}});
  const double frames = double(state.iterations());
  const double seconds = effectSeconds.update + effectSeconds.draw;
  const double nsPerVertex = 1e9 * seconds / frames / kFrameVertices;
  SetCounters(state, {{"gl_draws", draws},
                      {"effects_ms", 1e3 * seconds / frames},
                      {"update_ms", 1e3 * effectSeconds.update / frames},
                      {"draw_ms", 1e3 * effectSeconds.draw / frames},
                      {"cpu_ns_per_vertex", nsPerVertex},
                      {"gl_draws_per_task", (draws - scene.emptyFrameDraws) / double(kTasks)},
                      {"ratio_precomputed", ReportedYardsticks().precomputedRatio(nsPerVertex)},
                      {"ratio_frame_sized", nsPerVertex / ReportedYardsticks().frameSized}});
}
BENCHMARK(GeometryFrame)->Arg(0)->Arg(1)->MinTime(3.0)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  YardstickNotes display;
  benchmark::RunSpecifiedBenchmarks(&display);
  benchmark::Shutdown();
  return 0;
}
