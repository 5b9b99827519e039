// 2D animation sets from a package entry (GL backend on a hidden window, so the texture is real):
// - SetLoad: AnimationSet2D::Load of a set of about 1.8 MiB (200 takes of 16 key frames, each with 12
//   shapes and 4 points, 3 rectangle layers of 16 frames a take; its one texture already cached), a
//   fresh set each time. SetLoadOld: the same content as a version-16 file (3 sprite parts a key frame
//   instead of the layers).
// - TypedWalk: the same entry's fields walked with PackageReader's typed reads, building nothing: the
//   floor a field-by-field reader has. BulkRead: the entry in one Read.
// - LoadBackground: the same load parsed on the job worker; merge_us is the update (on this thread)
//   that takes the parsed set over, the only game-thread cost (compare it with SetLoad).
// - CreateSheet: AnimationSet2D::Create of a take of 64 cells of a 1024 x 16 sheet (index null, frame
//   4; the sheet already cached), a fresh set each time. SheetTakeLoad: Load of the same take written
//   as a version-17 file (one rectangle layer of 64 frames).
// Layer tasks of a take with a rectangle, a ring and a trail layer:
// - TaskChurn: the take's three tasks made through CreateTask (pooled) and released; TaskChurnNewDelete
//   makes and deletes the same task classes with new and delete.
// - LayerDraw/N: SetFrame and Render of N rectangle tasks, the game thread's CPU time from BeginFrame to
//   Present (Present untimed); SpriteDraw/N draws N Brel::Sprites of the same texture and places
//   directly. gl_draws: the GL draws of one frame.
// Animated objects: 1,000 AnimationController2Ds over one take of 4 key frames (4 frames each) with 3
// rectangle layers, each object at its own place, moving every frame:
// - ObjectsUpdate/1000: SetWorldTransform + Update of every controller; SpritesSetTransform/3000 moves
//   the same 3,000 Brel::Sprites directly with SetTransform.
// - AnimatedObjects/1000: a whole frame of that plus every controller's Render through a slot after a
//   Camera2D, the game thread's CPU from BeginFrame to Present (Present untimed); AnimatedSprites/3000
//   draws the same 3,000 Brel::Sprites directly (their cell changed with SetUV every 4 frames).
// - AnimatedObjectsFps/1000: whole frames per second of the same scene on the wall clock, Present
//   included; run compares it with the same scene in LOVE 11 (love/main.lua).
// Controller kinds, each frame's game-thread CPU from BeginFrame to Present (Present untimed):
// - Trails/1000: AnimationControllerTrails over a version-16 sprite part, each moved (one point added)
//   and drawn through a slot with a 16-point ribbon; TrailsDirect/1000 drives the same Brel::Trails.
// - DynamicRings/1000: AnimationControllerDynamics over a ring layer of 16 segments whose radius1
//   changes every frame, updated and drawn through a slot; RingsDirect/1000 calls
//   Brel::Ring::UpdateVertices and Draw on as many rings.
// - Stencil/500: mask-and-masked pairs of AnimationControllerStencils (the masked one partnered with
//   its mask) drawn through a slot; StencilFree/500 draws the same pairs as AnimationController2Ds.
//   gl_draws_per_pair, gl_state_changes_per_pair: the GL draws and binding changes of a frame per pair.

#include "framework/actor/camera.h"
#include "framework/animation/controllers/animation_controller_2d.h"
#include "framework/animation/controllers/animation_controller_dynamic.h"
#include "framework/animation/controllers/animation_controller_stencil.h"
#include "framework/animation/controllers/animation_controller_trail.h"
#include "framework/animation/layers/layer_kind_entries.h"
#include "framework/animation/layers/primitive_layer.h"
#include "framework/animation/layers/trail_layer.h"
#include "framework/animation/sets/animation_2d_property.h"
#include "framework/animation/sets/animation_set_2d.h"
#include "frame_clocks.h"
#include "hidden_window_graphics.h"
#include "row_counters.h"
#include "animation_files.h"
#include "older_animation_files.h"
#include "bench_package.h"
#include "host/package/package_reader.h"
#include "host/package/package_set.h"
#include "host/script/script_callbacks.h"
#include "host/threads/engine_signals.h"
#include "host/threads/worker_threads.h"
#include "image_files.h"
#include "platform/gpu/gl/gl_device.h"
#include "platform/window/window.h"
#include "render/device/d3d11_graphics.h"
#include "render/primitives/generated_primitives.h"

#include <benchmark/benchmark.h>
#include <squirrel.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// The counters any row of this program reports; see row_counters.h.
constexpr std::initializer_list<const char*> kEveryCounter = {
    "bytes", "merge_us", "gl_draws", "fps", "gl_draws_per_pair", "gl_state_changes_per_pair"};

namespace fs = std::filesystem;
namespace assets = vemra::assets;
namespace Gfx = Brel::D3D11Graphics;

constexpr std::uint32_t kTakes = 200, kKeyFrames = 16, kShapesPerGroup = 4, kPoints = 4, kLayers = 3;
constexpr char kSetName[] = "data/anim/big.anm";
constexpr char kOldSetName[] = "data/anim/big_old.anm";
constexpr char kTasksName[] = "data/anim/tasks.anm";
constexpr char kCellSheetName[] = "data/anim/cells.png";
constexpr char kCellTakeName[] = "data/anim/cells.anm";
constexpr std::int16_t kSheetCells = 64, kCellSize = 16;
constexpr char kObjectsName[] = "data/anim/objects.anm";
constexpr std::uint8_t kRectangle = 0, kRing = 1;
constexpr char kTrailSetName[] = "data/anim/trail.anm";
constexpr char kRingSetName[] = "data/anim/ring.anm";
constexpr std::int16_t kRingSegments = 16;

// A layer of `frames` frames over the sheet, each 16 x 16 texels at its own place.
assets::AnimLayerRecord RectangleRecord(std::uint32_t frames, std::uint8_t kind = kRectangle,
                                        std::vector<std::int16_t> extras = {}) {
  assets::AnimPrimitiveLayer layer{.kind = kind};
  for (std::uint32_t f = 0; f < frames; ++f) {
    assets::AnimLayerFrame frame{.color = 0xFFFFFFFF,
                                 .texture = 0,
                                 .values = {std::int16_t(f % 4 * 16), std::int16_t(f / 4 % 4 * 16), 16, 16}};
    frame.values.insert(frame.values.end(), extras.begin(), extras.end());
    frame.transform[12] = float(f % 8);
    layer.frames.push_back(frame);
  }
  return assets::WritePrimitiveLayer(layer);
}

// One take of 4 key frames: a rectangle, a ring and a trail layer.
assets::AnimSetFile TaskSet() {
  assets::AnimSetFile set;
  set.resources.push_back({.textures = {{.kind = 128, .name = "data/anim/sheet.png"}}});
  assets::AnimTake take{.id = 1, .loop = 1};
  take.keyFrames.resize(4);
  assets::AnimTrailLayer trail{.width = 6, .length = 16};
  for (int f = 0; f < 4; ++f)
    trail.frames.push_back({.texture = 0, .u = std::int16_t(f * 16), .w = 16, .h = 16});
  take.layers = {RectangleRecord(4), RectangleRecord(4, kRing, {8, 16, 16}), assets::WriteTrailLayer(trail)};
  set.takes = {take};
  return set;
}

// One looping take of 4 key frames of 4 frames each over 3 rectangle layers, 16 x 16 texels a frame.
assets::AnimSetFile ObjectSet() {
  assets::AnimSetFile set;
  set.resources.push_back({.textures = {{.kind = 128, .name = "data/anim/sheet.png"}}});
  assets::AnimTake take{.id = 1, .loop = 1};
  take.keyFrames.assign(4, {.duration = 4});
  for (std::uint32_t l = 0; l < kLayers; ++l) take.layers.push_back(RectangleRecord(4));
  set.takes = {take};
  return set;
}

assets::AnimSetFile BigSet() {
  assets::AnimSetFile set;
  set.references = {{true, 0}, {true, 1}, {true, 2}};
  set.resources.push_back({.textures = {{.kind = 128, .name = "data/anim/sheet.png"}}});
  assets::AnimKeyFrame frame;
  for (auto& group : frame.shapeGroups)
    for (std::uint32_t s = 0; s < kShapesPerGroup; ++s)
      group.push_back({.kind = std::uint8_t(s % 2),
                       .extentA = 4,
                       .extentB = 6,
                       .x = 1,
                       .y = 2,
                       .angle = std::int16_t(s * 15)});
  for (std::uint32_t p = 0; p < kPoints; ++p) frame.points.push_back({std::int32_t(p), -std::int32_t(p)});
  for (std::uint32_t id = 0; id < kTakes; ++id) {
    assets::AnimTake take{.id = id % 10 == 9 ? assets::kContinuesPreviousTake : id, .loop = 1};
    take.keyFrames.assign(kKeyFrames, frame);
    for (std::uint32_t l = 0; l < kLayers; ++l) take.layers.push_back(RectangleRecord(kKeyFrames));
    set.takes.push_back(std::move(take));
  }
  set.aliases = {{1000, 1}, {1001, 2}};
  return set;
}

// BigSet's takes, key frames, shapes, points and aliases as a version-16 file; each layer becomes a
// sprite part of every key frame, over the same cells.
assets::OldSetFile BigOldSet() {
  assets::OldSetFile set{.version = 16};
  set.references = {{true, 0}, {true, 1}, {true, 2}};
  set.textures = {{.kind = 0, .name = "sheet.png"}};
  for (std::uint32_t id = 0; id < kTakes; ++id) {
    assets::OldTake take{.id = id % 10 == 9 ? assets::kContinuesPreviousTake : id, .loop = 1};
    for (std::uint32_t f = 0; f < kKeyFrames; ++f) {
      assets::OldKeyFrame frame;
      for (auto& group : frame.shapeGroups)
        for (std::uint32_t s = 0; s < kShapesPerGroup; ++s)
          group.push_back({.left = -3, .top = -4, .right = 4, .bottom = 7, .angle = std::int16_t(s * 15)});
      for (std::uint32_t p = 0; p < kPoints; ++p) frame.points.push_back({std::int32_t(p), -std::int32_t(p)});
      for (std::uint32_t l = 0; l < kLayers; ++l)
        frame.parts.push_back({.x = std::int16_t(f % 4 * 16),
                               .y = std::int16_t(f / 4 % 4 * 16),
                               .width = 16,
                               .height = 16,
                               .offsetX = std::int16_t(-std::int16_t(f % 8))});
      take.keyFrames.push_back(std::move(frame));
    }
    set.records.push_back({.take = std::move(take)});
  }
  set.records.push_back({.take = {.id = 1}, .alias = true, .aliasId = 1000});
  set.records.push_back({.take = {.id = 2}, .alias = true, .aliasId = 1001});
  return set;
}

// The take Create makes of the cell sheet, as a version-17 file: key frame k shows cell k for 4 frames.
assets::AnimSetFile CellTakeSet() {
  assets::AnimSetFile set;
  set.resources.push_back({.textures = {{.kind = 128, .name = kCellSheetName}}});
  assets::AnimTake take{.id = 1, .loop = 1};
  assets::AnimPrimitiveLayer layer{.kind = kRectangle};
  for (std::int16_t cell = 0; cell < kSheetCells; ++cell) {
    take.keyFrames.emplace_back().duration = 4;
    assets::AnimLayerFrame frame{.texture = 0,
                                 .values = {std::int16_t(cell * kCellSize), 0, kCellSize, kCellSize}};
    frame.transform[12] = frame.transform[13] = -kCellSize / 2;
    layer.frames.push_back(frame);
  }
  take.layers = {assets::WritePrimitiveLayer(layer)};
  set.takes = {take};
  return set;
}

// A version-16 take whose one key frame's first part is a sprite: what a trail controller takes its
// ribbon's texture from.
assets::OldSetFile TrailSet() {
  assets::OldSetFile set{.version = 16};
  set.textures = {{.kind = 0, .name = "sheet.png"}};
  assets::OldTake take{.id = 1, .loop = 1};
  take.keyFrames.resize(1);
  take.keyFrames[0].parts = {{.width = 16, .height = 16}};
  set.records = {{.take = take}};
  return set;
}

// One looping key frame with one ring layer of kRingSegments segments keeping its source record.
assets::AnimSetFile RingSet() {
  assets::AnimSetFile set;
  set.resources.push_back({.textures = {{.kind = 128, .name = "data/anim/sheet.png"}}});
  assets::AnimTake take{.id = 1, .loop = 1};
  take.keyFrames.resize(1);
  assets::AnimPrimitiveLayer ring{.kind = kRing, .flags = 1};
  ring.frames.push_back({.texture = 0, .values = {0, 0, 16, 16, 4, 8, kRingSegments}});
  take.layers = {assets::WritePrimitiveLayer(ring)};
  set.takes = {take};
  return set;
}

struct Fixture {
  fs::path folder = fs::temp_directory_path() / ("vemra_animation_bench_" + std::to_string(::getpid()));
  std::unique_ptr<vemra::platform::Window> window;
  Brel::PackageSet packages;
  Torvan::AnimationKinds kinds;
  std::shared_ptr<Brel::D3D11Texture> cachedTexture;
  std::shared_ptr<Brel::D3D11Texture> cachedCellSheet;
  std::size_t setBytes = 0, oldSetBytes = 0, cellTakeBytes = 0;
  HSQUIRRELVM vm = nullptr;
  bool ready = false;

  Fixture() {
    fs::create_directories(folder);
    const assets::Bytes set = assets::WriteAnimationSet(BigSet());
    const assets::Bytes oldSet = assets::WriteOldAnimationSet(BigOldSet());
    const assets::Bytes cellTake = assets::WriteAnimationSet(CellTakeSet());
    setBytes = set.size();
    oldSetBytes = oldSet.size();
    cellTakeBytes = cellTake.size();
    const std::vector<vemra::pak::SourceFile> files = {
        {"data\\anim\\big.anm", set},
        {"data\\anim\\big_old.anm", oldSet},
        {"data\\anim\\tasks.anm", assets::WriteAnimationSet(TaskSet())},
        {"data\\anim\\objects.anm", assets::WriteAnimationSet(ObjectSet())},
        {"data\\anim\\trail.anm", assets::WriteOldAnimationSet(TrailSet())},
        {"data\\anim\\ring.anm", assets::WriteAnimationSet(RingSet())},
        {"data\\anim\\sheet.png", assets::WritePng(assets::Rgba(64, 64))},
        {"data\\anim\\cells.anm", cellTake},
        {"data\\anim\\cells.png", assets::WritePng(assets::Rgba(kSheetCells * kCellSize, kCellSize))}};
    if (!PublishBenchPackage((folder / "anim.pak").string(), files, packages)) return;
    Torvan::RegisterLayerKinds(kinds);
    Torvan::RegisterResourceHolders(kinds);
    // The screen the LOVE peer draws on too.
    window = CreateHiddenWindowGraphics(1280, 720);
    if (!window) return;
    cachedTexture = Brel::D3D11Texture::Create("data/anim/sheet.png");
    cachedCellSheet = Brel::D3D11Texture::Create(kCellSheetName);
    vm = sq_open(1024);
    sq_newtable(vm);
    HSQOBJECT table;
    sq_getstackobj(vm, -1, &table);
    Torvan::InstallScriptCallbacks(vm, table);
    Brel::InitializeWorkerThreads({});
    ready = cachedTexture != nullptr && cachedCellSheet != nullptr;
  }
  ~Fixture() {
    Brel::FinalizeWorkerThreads();
    Torvan::ShutdownScriptCallbacks();
    if (vm) sq_close(vm);
    cachedTexture.reset();
    cachedCellSheet.reset();
    if (Gfx::IsCreated()) Gfx::Release();
    fs::remove_all(folder);
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void LoadSet(benchmark::State& state, const char* name, std::size_t bytes) {
  Fixture& fixture = Shared();
  if (!fixture.ready) return state.SkipWithError("no package or no GL device");
  for (auto _ : state) {
    state.PauseTiming();
    auto set = std::make_shared<Torvan::AnimationSet2D>();
    state.ResumeTiming();
    if (!set->Load(name, nullptr, fixture.kinds)) return state.SkipWithError("the set did not load");
    state.PauseTiming();
    set.reset();
    state.ResumeTiming();
  }
  SetRowCounters(state, kEveryCounter, {{"bytes", double(bytes)}});
}
void SetLoad(benchmark::State& state) { LoadSet(state, kSetName, Shared().setBytes); }
BENCHMARK(SetLoad)->Unit(benchmark::kMillisecond);
void SetLoadOld(benchmark::State& state) { LoadSet(state, kOldSetName, Shared().oldSetBytes); }
BENCHMARK(SetLoadOld)->Unit(benchmark::kMillisecond);

void SheetTakeLoad(benchmark::State& state) { LoadSet(state, kCellTakeName, Shared().cellTakeBytes); }
BENCHMARK(SheetTakeLoad)->Unit(benchmark::kMicrosecond);

void CreateSheet(benchmark::State& state) {
  Fixture& fixture = Shared();
  if (!fixture.ready) return state.SkipWithError("no package or no GL device");
  Torvan::Animation2DProperty property;
  property.textureName = kCellSheetName;
  property.id = 1;
  property.width = property.height = kCellSize;
  property.offsetX = property.offsetY = kCellSize / 2;
  sq_pushinteger(fixture.vm, 4);
  property.frame = Sqrat::Object(fixture.vm, -1);
  sq_poptop(fixture.vm);
  for (auto _ : state) {
    state.PauseTiming();
    auto set = std::make_shared<Torvan::AnimationSet2D>();
    state.ResumeTiming();
    if (!set->Create(&property, fixture.kinds)) return state.SkipWithError("the take was not made");
    state.PauseTiming();
    set.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(CreateSheet)->Unit(benchmark::kMicrosecond);

// Every field of the file, one typed read each, in file order.
bool WalkTyped(Brel::PackageReader& reader) {
  std::uint8_t u8 = 0;
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  std::string text;
  bool ok = reader.ReadU8(&u8) && reader.ReadU8(&u8);
  for (std::uint32_t i = 0, n = u8; i < n && ok; ++i) ok = reader.ReadU8(&u8) && reader.ReadU32(&u32);
  ok = ok && reader.ReadU8(&u8) && reader.ReadU8(&u8) && reader.ReadU16(&u16) && reader.ReadU8(&u8) &&
       reader.ReadString(text) && reader.ReadU32(&u32);
  for (std::uint32_t take = 0, takes = u32; take < takes && ok; ++take) {
    ok = reader.ReadU32(&u32) && reader.ReadU16(&u16) && reader.ReadU16(&u16) && reader.ReadU8(&u8) &&
         reader.ReadU32(&u32);
    for (std::uint32_t frame = 0, frames = u32; frame < frames && ok; ++frame) {
      for (int field = 0; field < 25; ++field) ok = ok && reader.ReadU16(&u16);
      ok = ok && reader.ReadU32(&u32) && reader.ReadU32(&u32) && reader.ReadU8(&u8);
      for (int group = 0; group < 3 && ok; ++group) {
        ok = reader.ReadU8(&u8);
        for (std::uint32_t s = 0, shapes = u8; s < shapes && ok; ++s)
          ok = reader.ReadU8(&u8) && reader.ReadU32(&u32) && reader.ReadU32(&u32) && reader.ReadU32(&u32) &&
               reader.ReadU32(&u32) && reader.ReadU16(&u16);
      }
      ok = ok && reader.ReadU8(&u8);
      for (std::uint32_t p = 0, points = u8; p < points && ok; ++p)
        ok = reader.ReadU32(&u32) && reader.ReadU32(&u32);
    }
    ok = ok && reader.ReadU8(&u8);
    for (std::uint32_t l = 0, layers = u8; l < layers && ok; ++l) {
      ok = reader.ReadU8(&u8) && reader.ReadU32(&u32);
      for (int field = 0; field < 4; ++field) ok = ok && reader.ReadU8(&u8);
      ok = ok && reader.ReadU16(&u16);
      for (std::uint32_t frame = 0, frames = u16; frame < frames && ok; ++frame) {
        for (int field = 0; field < 17; ++field) ok = ok && reader.ReadU32(&u32);  // transform, colour
        for (int field = 0; field < 5; ++field) ok = ok && reader.ReadU16(&u16);   // texture, u, v, w, h
      }
    }
  }
  ok = ok && reader.ReadU32(&u32);
  for (std::uint32_t a = 0, aliases = u32; a < aliases && ok; ++a)
    ok = reader.ReadU32(&u32) && reader.ReadU32(&u32);
  return ok;
}

void TypedWalk(benchmark::State& state) {
  if (!Shared().ready) return state.SkipWithError("no package or no GL device");
  for (auto _ : state) {
    Brel::PackageReader reader;
    if (!reader.Open(kSetName) || !WalkTyped(reader)) return state.SkipWithError("the walk failed");
    benchmark::DoNotOptimize(reader.Tell());
  }
}
BENCHMARK(TypedWalk)->Unit(benchmark::kMillisecond);

void BulkRead(benchmark::State& state) {
  if (!Shared().ready) return state.SkipWithError("no package or no GL device");
  std::vector<std::uint8_t> bytes;
  for (auto _ : state) {
    Brel::PackageReader reader;
    if (!reader.Open(kSetName)) return state.SkipWithError("no file");
    bytes.resize(reader.GetSize());
    reader.Read(bytes.data(), reader.GetSize());
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BulkRead)->Unit(benchmark::kMillisecond);

// Each iteration: a background load, then updates until the set has its takes. The time is the whole
// wait; merge_us the update that merged.
void LoadBackground(benchmark::State& state) {
  Fixture& fixture = Shared();
  if (!fixture.ready) return state.SkipWithError("no package or no GL device");
  using Clock = std::chrono::steady_clock;
  double mergeSeconds = 0;
  for (auto _ : state) {
    auto set = std::make_shared<Torvan::AnimationSet2D>();
    HSQOBJECT none;
    sq_resetobject(&none);
    set->LoadBackground(kSetName, nullptr, fixture.kinds, fixture.vm, none, none);
    while (set->Takes().empty()) {
      const auto start = Clock::now();
      Torvan::FireUpdateSignal();
      const auto end = Clock::now();
      if (!set->Takes().empty())
        mergeSeconds += std::chrono::duration<double>(end - start).count();
      else
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    state.PauseTiming();
    set.reset();
    state.ResumeTiming();
  }
  SetRowCounters(state, kEveryCounter,
                 {{"merge_us", benchmark::Counter(mergeSeconds * 1e6 / double(state.iterations()))}});
}
BENCHMARK(LoadBackground)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Layer tasks ----

struct TaskFixture {
  std::shared_ptr<Torvan::AnimationSet2D> set = std::make_shared<Torvan::AnimationSet2D>();
  const Torvan::Actor2DTakeData* take = nullptr;

  TaskFixture() {
    Fixture& fixture = Shared();
    if (fixture.ready && set->Load(kTasksName, nullptr, fixture.kinds)) take = set->FindTake(1);
  }
  Torvan::ILayer* Layer(std::size_t index) const { return take->layers.at(index); }
};

TaskFixture& Tasks() {
  static TaskFixture fixture;
  return fixture;
}

void TaskChurn(benchmark::State& state) {
  const TaskFixture& fixture = Tasks();
  if (!fixture.take) return state.SkipWithError("the task set did not load");
  const Brel::MATRIX world = Brel::MatrixIdentity();
  Torvan::ILayerTask* tasks[kLayers];
  for (auto _ : state) {
    for (std::uint32_t l = 0; l < kLayers; ++l) tasks[l] = fixture.Layer(l)->CreateTask(&world);
    benchmark::DoNotOptimize(tasks);
    for (Torvan::ILayerTask* task : tasks) task->Release();
  }
  state.SetItemsProcessed(state.iterations() * kLayers);
}
BENCHMARK(TaskChurn);

void TaskChurnNewDelete(benchmark::State& state) {
  const TaskFixture& fixture = Tasks();
  if (!fixture.take) return state.SkipWithError("the task set did not load");
  using SpriteTask = Torvan::TPrimitiveLayer<Brel::Sprite>::PrimitiveLayerTask;
  using RingTask = Torvan::TPrimitiveLayer<Brel::Ring>::PrimitiveLayerTask;
  auto& rectangle = static_cast<Torvan::TPrimitiveLayer<Brel::Sprite>&>(*fixture.Layer(0));
  auto& ring = static_cast<Torvan::TPrimitiveLayer<Brel::Ring>&>(*fixture.Layer(1));
  auto& trail = static_cast<Torvan::TrailLayer&>(*fixture.Layer(2));
  const Brel::MATRIX world = Brel::MatrixIdentity();
  Torvan::ILayerTask* tasks[kLayers];
  for (auto _ : state) {
    tasks[0] = new SpriteTask(rectangle, world);
    tasks[1] = new RingTask(ring, world);
    tasks[2] = new Torvan::TrailLayer::LayerTask(trail);
    benchmark::DoNotOptimize(tasks);
    for (Torvan::ILayerTask* task : tasks) delete task;
  }
  state.SetItemsProcessed(state.iterations() * kLayers);
}
BENCHMARK(TaskChurnNewDelete);

// Frames of `draw` between BeginFrame and Present, timed by this thread's CPU; Present untimed. Each
// frame starts once the render thread has drawn and presented the one before, whose rasterisation would
// otherwise share the caches and the memory bus with the timed part.
void MeasureFrames(benchmark::State& state, const std::function<void(std::uint32_t frame)>& draw) {
  std::uint32_t frame = 0;
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    Gfx::BeginFrame();
    Gfx::Clear(0xFF000000u);
    draw(frame++);
    state.SetIterationTime(ThreadCpuSeconds() - start);
    Gfx::Present();
    FinishRenderThread();
  }
  SetRowCounters(state, kEveryCounter,
                 {{"gl_draws", double(vemra::gpu::LastFrameCounters(Gfx::GetContext()).draws)}});
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

Brel::MATRIX PlaceOf(std::int64_t i) { return Brel::MatrixTranslation(float(i % 60), float(i / 60 % 60), 0); }

void LayerDraw(benchmark::State& state) {
  const TaskFixture& fixture = Tasks();
  if (!fixture.take) return state.SkipWithError("the task set did not load");
  std::vector<Torvan::ILayerTask*> tasks;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    const Brel::MATRIX world = PlaceOf(i);
    tasks.push_back(fixture.Layer(0)->CreateTask(&world));
  }
  const Brel::VECTOR4 color = {1, 1, 1, 1};
  MeasureFrames(state, [&](std::uint32_t frame) {
    for (Torvan::ILayerTask* task : tasks) {
      task->SetFrame(frame % 4, frame * 100);
      task->Render(&color, 0);
    }
  });
  for (Torvan::ILayerTask* task : tasks) task->Release();
}
BENCHMARK(LayerDraw)->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same sprites the rectangle layer shows, drawn directly at the same places.
void SpriteDraw(benchmark::State& state) {
  Fixture& fixture = Shared();
  if (!fixture.ready) return state.SkipWithError("no package or no GL device");
  Brel::Sprite frames[4];
  for (int f = 0; f < 4; ++f) {
    frames[f].SetTexture(fixture.cachedTexture, float(f % 4 * 16), 0.0f, 16.0f, 16.0f);
    frames[f].SetTransform(Brel::MatrixTranslation(float(f), 0, 0));
    frames[f].SetBlend(1);
  }
  Gfx::SetSampler(0, Gfx::State().states.sampler[0]);
  std::vector<Brel::MATRIX> places;
  for (std::int64_t i = 0; i < state.range(0); ++i) places.push_back(PlaceOf(i));
  const Brel::Color4 color = {1, 1, 1, 1};
  MeasureFrames(state, [&](std::uint32_t frame) {
    for (const Brel::MATRIX& place : places) frames[frame % 4].Draw(place, color);
  });
}
BENCHMARK(SpriteDraw)->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Animated objects ----

constexpr int kObjects = 1000;
constexpr std::uint32_t kFramesPerCell = 4;

// Object i's place in frame `frame`: scattered over the 1280 x 720 screen as the LOVE peer does,
// moving one pixel a frame.
Brel::MATRIX ObjectPlace(std::int64_t i, std::uint32_t frame) {
  return Brel::MatrixTranslation(float((i * 37 + frame) % 1270), float((i * 53 + frame) % 710), 0);
}

struct ObjectScene {
  std::shared_ptr<Torvan::AnimationSet2D> set = std::make_shared<Torvan::AnimationSet2D>();
  std::vector<std::shared_ptr<Torvan::AnimationController2D>> controllers;
  std::shared_ptr<Torvan::DrawCommandSlot> slot = std::make_shared<Torvan::DrawCommandSlot>();
  std::unique_ptr<Torvan::Camera2D> camera;

  explicit ObjectScene(std::int64_t objects) {
    Fixture& fixture = Shared();
    if (!fixture.ready || !set->Load(kObjectsName, nullptr, fixture.kinds)) return;
    camera = std::make_unique<Torvan::Camera2D>();
    camera->ConnectRenderSlot({slot}, -100);
    for (std::int64_t i = 0; i < objects; ++i) {
      auto controller = std::make_shared<Torvan::AnimationController2D>(nullptr, set);
      if (!controller->SetMotion(1, 0)) return;
      controller->ConnectRenderSlot({slot}, 0);
      controllers.push_back(std::move(controller));
    }
  }
  ~ObjectScene() { Brel::CurrentCamera = nullptr; }
  bool Ready() const { return camera && !controllers.empty(); }
  void Step(std::uint32_t frame) {
    for (std::size_t i = 0; i < controllers.size(); ++i) {
      const Brel::MATRIX place = ObjectPlace(std::int64_t(i), frame);
      controllers[i]->SetWorldTransform(&place);
      controllers[i]->Update();
    }
  }
};

// The same objects as plain sprites: 3 an object, each with its layer's local transform.
struct SpriteScene {
  std::vector<Brel::Sprite> sprites;
  std::uint32_t cell = 0;

  // `count` a multiple of kLayers.
  explicit SpriteScene(std::int64_t count) : sprites(std::size_t(count)) {
    const auto& texture = Shared().cachedTexture;
    for (Brel::Sprite& sprite : sprites) {
      sprite.SetTexture(texture, 0.0f, 0.0f, 16.0f, 16.0f);
      sprite.SetBlend(1);
    }
  }
  void ShowCell(std::uint32_t frame) {
    const std::uint32_t now = frame / kFramesPerCell % 4;
    if (now == cell) return;
    cell = now;
    for (Brel::Sprite& sprite : sprites) sprite.SetUV(float(now % 4 * 16), 0.0f, 16.0f, 16.0f);
  }
};

void ObjectsUpdate(benchmark::State& state) {
  ObjectScene scene(state.range(0));
  if (!scene.Ready()) return state.SkipWithError("no GL device or the object set did not load");
  std::uint32_t frame = 0;
  for (auto _ : state) scene.Step(frame++);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ObjectsUpdate)->Arg(kObjects);

void SpritesSetTransform(benchmark::State& state) {
  if (!Shared().ready) return state.SkipWithError("no package or no GL device");
  SpriteScene scene(state.range(0));
  std::uint32_t frame = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < scene.sprites.size(); i += kLayers) {
      const Brel::MATRIX place = ObjectPlace(std::int64_t(i / kLayers), frame);
      for (std::size_t l = 0; l < kLayers; ++l) scene.sprites[i + l].SetTransform(place);
    }
    ++frame;
    benchmark::DoNotOptimize(scene.sprites.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(SpritesSetTransform)->Arg(kObjects* kLayers);

void AnimatedObjects(benchmark::State& state) {
  ObjectScene scene(state.range(0));
  if (!scene.Ready()) return state.SkipWithError("no GL device or the object set did not load");
  MeasureFrames(state, [&](std::uint32_t frame) {
    scene.Step(frame);
    scene.slot->Execute();
  });
}
BENCHMARK(AnimatedObjects)->Arg(kObjects)->UseManualTime()->Unit(benchmark::kMillisecond);

void AnimatedSprites(benchmark::State& state) {
  if (!Shared().ready) return state.SkipWithError("no package or no GL device");
  Torvan::Camera2D camera;
  const auto slot = std::make_shared<Torvan::DrawCommandSlot>();
  camera.ConnectRenderSlot({slot}, -100);
  SpriteScene scene(state.range(0));
  const Brel::Color4 white = {1, 1, 1, 1};
  MeasureFrames(state, [&](std::uint32_t frame) {
    slot->Execute();
    Gfx::SetSampler(0, Gfx::State().states.sampler[0]);
    scene.ShowCell(frame);
    for (std::size_t i = 0; i < scene.sprites.size(); i += kLayers) {
      const Brel::MATRIX place = ObjectPlace(std::int64_t(i / kLayers), frame);
      for (std::size_t l = 0; l < kLayers; ++l) scene.sprites[i + l].Draw(place, white);
    }
  });
  Brel::CurrentCamera = nullptr;
}
BENCHMARK(AnimatedSprites)->Arg(kObjects* kLayers)->UseManualTime()->Unit(benchmark::kMillisecond);

// Whole frames on the wall clock, Present and the driver's rasterisation included.
void AnimatedObjectsFps(benchmark::State& state) {
  ObjectScene scene(state.range(0));
  if (!scene.Ready()) return state.SkipWithError("no GL device or the object set did not load");
  std::uint32_t frame = 0;
  for (auto _ : state) {
    Gfx::BeginFrame();
    Gfx::Clear(0xFF000000u);
    scene.Step(frame++);
    scene.slot->Execute();
    Gfx::Present();
  }
  SetRowCounters(state, kEveryCounter,
                 {{"fps", benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate)}});
}
BENCHMARK(AnimatedObjectsFps)->Arg(kObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Controller kinds ----

// Controllers of kind C over the set `name`, playing motion 1, drawn through one slot after a Camera2D.
template <class C>
struct ControllerScene {
  std::shared_ptr<Torvan::AnimationSet2D> set = std::make_shared<Torvan::AnimationSet2D>();
  std::vector<std::shared_ptr<C>> controllers;
  std::shared_ptr<Torvan::DrawCommandSlot> slot = std::make_shared<Torvan::DrawCommandSlot>();
  std::unique_ptr<Torvan::Camera2D> camera;

  ControllerScene(const char* name, std::int64_t count) {
    Fixture& fixture = Shared();
    if (!fixture.ready || !set->Load(name, nullptr, fixture.kinds)) return;
    camera = std::make_unique<Torvan::Camera2D>();
    camera->ConnectRenderSlot({slot}, -100);
    for (std::int64_t i = 0; i < count; ++i) {
      auto controller = std::make_shared<C>(nullptr, set);
      controller->SetMotion(1, 0);
      const Brel::MATRIX place = ObjectPlace(i, 0);
      controller->SetWorldTransform(&place);
      controller->ConnectRenderSlot({slot}, 0);
      controllers.push_back(std::move(controller));
    }
  }
  ~ControllerScene() { Brel::CurrentCamera = nullptr; }
  bool Ready() const { return camera && !controllers.empty() && controllers[0]->GetKeyFrame(); }
};

constexpr std::uint32_t kTrailPoints = 16;
constexpr int kTrailWidth = 6;

void Trails(benchmark::State& state) {
  ControllerScene<Torvan::AnimationControllerTrail> scene(kTrailSetName, state.range(0));
  if (!scene.Ready()) return state.SkipWithError("no GL device or the trail set did not load");
  for (auto& trail : scene.controllers) trail->SetLength(kTrailPoints), trail->SetWidth(kTrailWidth);
  MeasureFrames(state, [&](std::uint32_t frame) {
    for (std::size_t i = 0; i < scene.controllers.size(); ++i) {
      const Brel::MATRIX place = ObjectPlace(std::int64_t(i), frame);
      scene.controllers[i]->SetWorldTransform(&place);
    }
    scene.slot->Execute();
  });
}
BENCHMARK(Trails)->Arg(kObjects)->UseManualTime()->Unit(benchmark::kMillisecond);

void TrailsDirect(benchmark::State& state) {
  if (!Shared().ready) return state.SkipWithError("no package or no GL device");
  Torvan::Camera2D camera;
  const auto slot = std::make_shared<Torvan::DrawCommandSlot>();
  camera.ConnectRenderSlot({slot}, -100);
  std::vector<Brel::Trail> trails(std::size_t(state.range(0)));
  for (Brel::Trail& trail : trails) {
    trail.SetTextureUV(Shared().cachedTexture, 0, 0, 0, 0);
    trail.SetBlend(1);
    trail.SetHalfWidth(float(kTrailWidth) * 0.5f);
    trail.SetLength(kTrailPoints);
  }
  const Brel::Color4 white = {1, 1, 1, 1};
  MeasureFrames(state, [&](std::uint32_t frame) {
    slot->Execute();
    for (std::size_t i = 0; i < trails.size(); ++i) {
      const Brel::MATRIX place = ObjectPlace(std::int64_t(i), frame);
      trails[i].PushPoint({place.m[3][0], place.m[3][1], place.m[3][2]});
      trails[i].Draw(Brel::MatrixIdentity(), white);
    }
  });
  Brel::CurrentCamera = nullptr;
}
BENCHMARK(TrailsDirect)->Arg(kObjects)->UseManualTime()->Unit(benchmark::kMillisecond);

float PulsedRadius(std::size_t i, std::uint32_t frame) { return 8.0f + float((i + frame) % 8); }

void DynamicRings(benchmark::State& state) {
  ControllerScene<Torvan::AnimationControllerDynamic> scene(kRingSetName, state.range(0));
  if (!scene.Ready()) return state.SkipWithError("no GL device or the ring set did not load");
  MeasureFrames(state, [&](std::uint32_t frame) {
    for (std::size_t i = 0; i < scene.controllers.size(); ++i) {
      scene.controllers[i]->SetGeometry<5>(PulsedRadius(i, frame));
      scene.controllers[i]->Update();
    }
    scene.slot->Execute();
  });
}
BENCHMARK(DynamicRings)->Arg(kObjects)->UseManualTime()->Unit(benchmark::kMillisecond);

void RingsDirect(benchmark::State& state) {
  if (!Shared().ready) return state.SkipWithError("no package or no GL device");
  Torvan::Camera2D camera;
  const auto slot = std::make_shared<Torvan::DrawCommandSlot>();
  camera.ConnectRenderSlot({slot}, -100);
  std::vector<Brel::Ring> rings(std::size_t(state.range(0)));
  std::vector<Brel::MATRIX> places;
  for (std::size_t i = 0; i < rings.size(); ++i) {
    rings[i].SetTexture(Shared().cachedTexture, 0, 0, 16, 16, 4, 8, kRingSegments);
    rings[i].SetBlend(1);
    places.push_back(ObjectPlace(std::int64_t(i), 0));
  }
  Gfx::SetSampler(0, Gfx::State().states.sampler[0]);
  const Brel::Color4 white = {1, 1, 1, 1};
  MeasureFrames(state, [&](std::uint32_t frame) {
    slot->Execute();
    for (std::size_t i = 0; i < rings.size(); ++i) {
      rings[i].UpdateVertices(0, 0, 16, 16, 4, PulsedRadius(i, frame));
      rings[i].Draw(places[i], white);
    }
  });
  Brel::CurrentCamera = nullptr;
}
BENCHMARK(RingsDirect)->Arg(kObjects)->UseManualTime()->Unit(benchmark::kMillisecond);

// Pair i: controller 2i is the mask, 2i + 1 the masked one, offset by 4 pixels.
template <class C>
void DrawPairs(benchmark::State& state, const std::function<void(C& mask, C& masked)>& pair) {
  ControllerScene<C> scene(kObjectsName, 2 * state.range(0));
  if (!scene.Ready()) return state.SkipWithError("no GL device or the object set did not load");
  for (std::size_t i = 0; i + 1 < scene.controllers.size(); i += 2) {
    const Brel::MATRIX place = ObjectPlace(std::int64_t(i), 0);
    const Brel::MATRIX shifted = Brel::MatrixTranslation(place.m[3][0] + 4, place.m[3][1] + 4, 0);
    scene.controllers[i]->SetWorldTransform(&place);
    scene.controllers[i + 1]->SetWorldTransform(&shifted);
    pair(*scene.controllers[i], *scene.controllers[i + 1]);
  }
  MeasureFrames(state, [&](std::uint32_t) { scene.slot->Execute(); });
  const double pairs = double(state.range(0));
  state.counters["gl_draws_per_pair"] = state.counters["gl_draws"] / pairs;
  state.counters["gl_state_changes_per_pair"] =
      double(vemra::gpu::LastFrameCounters(Gfx::GetContext()).stateChanges) / pairs;
}

void Stencil(benchmark::State& state) {
  DrawPairs<Torvan::AnimationControllerStencil>(
      state, [](Torvan::AnimationControllerStencil& mask, Torvan::AnimationControllerStencil& masked) {
        mask.isWrite = true;
        masked.isEqual = true;
        masked.SetPartner(mask.weak_from_this().lock(), true);
      });
}
BENCHMARK(Stencil)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond);

void StencilFree(benchmark::State& state) {
  DrawPairs<Torvan::AnimationController2D>(
      state, [](Torvan::AnimationController2D&, Torvan::AnimationController2D&) {});
}
BENCHMARK(StencilFree)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
