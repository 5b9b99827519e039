// Script-created sprites through command slots on the GL backend (the same hidden 1280 x 720 window):
// - ScriptSpritesStill: 10,000 `Sprite`s made by a script, sharing one 4 x 4 texture, connected to a slot
//   after a Camera2D; the script does not touch them. Time: the game thread's from the slot's Execute
//   (each sprite's transform rebuild, sampler bind and draw) to the call of Present. Counters as in
//   SpritesUnderCamera2D.
// - ScriptSpritesMoving: the same with a script function moving every sprite before each frame, timed too.

#include "framework/actor/camera.h"
#include "host/files/zlib_buffer.h"
#include "host/script/script_callback.h"
#include "host/script/script_vm.h"
#include "host/script_api/value_classes.h"
#include "platform/gpu/gl/gl_device.h"
#include "platform/window/window.h"
#include "render/device/d3d11_graphics.h"
#include "render/primitives/camera.h"
#include "render/script/base64_text.h"
#include "render/script/graphics.h"
#include "slot_frames.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

namespace Graphics = Brel::D3D11Graphics;

constexpr int kSprites = 10000;

// Base64 text of a 4 x 4 opaque picture, as Texture.CreateFromBase64 takes it.
std::string SquareText() {
  std::vector<std::uint32_t> texels(16, 0xFF40C0FFu);
  std::vector<std::uint8_t> packed(256);
  const std::uint32_t size = Brel::ZCompress(texels.data(), 64, packed.data(), 256);
  return Torvan::EncodeBase64(packed.data(), size);
}

bool Run(HSQUIRRELVM vm, const std::string& code) {
  if (SQ_FAILED(sq_compilebuffer(vm, code.data(), SQInteger(code.size()), "bench", SQTrue))) return false;
  HSQOBJECT closure;
  sq_getstackobj(vm, -1, &closure);
  sq_addref(vm, &closure);
  sq_poptop(vm);
  sq_pushroottable(vm);
  HSQOBJECT root;
  sq_getstackobj(vm, -1, &root);
  sq_poptop(vm);
  bool ok = true;
  try {
    Torvan::CallScriptClosure(vm, closure, root);
  } catch (const Torvan::ScriptError&) {
    ok = false;
  }
  sq_release(vm, &closure);
  return ok;
}

class ScriptScene {
 public:
  explicit ScriptScene(int sprites = kSprites, int size = 4) {
    window_ = vemra::platform::Window::Create({.width = 1280, .height = 720, .visible = false});
    if (!window_) return;
    Graphics::InitParams params{.width = 1280, .height = 720, .window = window_.get()};
    if (!Graphics::Create(params)) return;
    Graphics::CreateResources(params);
    vm_ = Torvan::ScriptHost::CreateVM();
    Sqrat::Table torvan(vm_);
    Sqrat::RootTable(vm_).Bind("torvan", torvan);
    Torvan::RegisterValueClasses(torvan);
    Torvan::Graphics::Initialize(torvan);
    slot_ = Torvan::Graphics::CreateCommandSlot("main");
    camera_ = std::make_unique<Torvan::Camera2D>();
    camera_->ConnectRenderSlot({slot_}, -1);
    ready_ = Run(
        vm_,
        "tex <- torvan.Texture()\n"
        "if (!tex.CreateFromBase64(\"" +
            SquareText() +
            "\", 4, 4)) throw \"no texture\"\n"
            "sprites <- []\n"
            "for (local i = 0; i < " +
            std::to_string(sprites) +
            "; i += 1) {\n"
            "  local s = torvan.Sprite()\n"
            "  s.Initialize(tex, 0, 0, 4, 4)\n"
            "  s.x = (i * 37) % 1270; s.y = (i * 53) % 710; s.alpha = 0.9\n"
            "  s.sx = s.sy = " +
            std::to_string(size / 4.0) +
            "\n"
            "  s.ConnectRenderSlot(torvan.graphics.slot.main, 0)\n"
            "  sprites.append(s)\n"
            "}\n"
            "function Move(frame) {\n"
            "  foreach (i, s in sprites) { s.x = (i * 37 + frame) % 1270; s.y = (i * 53 + frame) % 710 }\n"
            "}\n");
  }
  ~ScriptScene() {
    camera_.reset();
    slot_.reset();
    if (vm_) {
      Torvan::Graphics::Finalize();
      sq_close(vm_);
    }
    Brel::CurrentCamera = nullptr;
    if (Graphics::IsCreated()) Graphics::Release();
  }
  bool Ready() const { return ready_; }
  Torvan::DrawCommandSlot& Slot() { return *slot_; }
  bool Move(int frame) { return Run(vm_, "Move(" + std::to_string(frame) + ")"); }

 private:
  std::unique_ptr<vemra::platform::Window> window_;
  HSQUIRRELVM vm_ = nullptr;
  std::shared_ptr<Torvan::DrawCommandSlot> slot_;
  std::unique_ptr<Torvan::Camera2D> camera_;
  bool ready_ = false;
};

void DrawScriptSprites(benchmark::State& state, bool moving) {
  ScriptScene scene;
  if (!scene.Ready()) {
    state.SkipWithError("no GL device or the scene script failed");
    return;
  }
  int frame = 0;
  bench_slots::MeasureSlotFrames(
      state, scene.Slot(), kSprites,
      moving ? std::function<bool()>([&] { return scene.Move(++frame); }) : nullptr);
}

void ScriptSpritesStill(benchmark::State& state) { DrawScriptSprites(state, false); }
BENCHMARK(ScriptSpritesStill)->Unit(benchmark::kMillisecond);

void ScriptSpritesMoving(benchmark::State& state) { DrawScriptSprites(state, true); }
BENCHMARK(ScriptSpritesMoving)->Unit(benchmark::kMillisecond);

// Whole frames per second (wall clock, Present and the driver's rasterisation included), the figure
// compared with the same scene in LOVE 11 (bench/drawing_sprites/run). Arguments: sprites, size in pixels.
void ScriptSpritesFps(benchmark::State& state) {
  const int sprites = int(state.range(0));
  ScriptScene scene(sprites, int(state.range(1)));
  if (!scene.Ready()) {
    state.SkipWithError("no GL device or the scene script failed");
    return;
  }
  for (auto _ : state) {
    Graphics::BeginFrame();
    Graphics::Clear(0xFF000000u);
    scene.Slot().Execute();
    Graphics::Present();
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations() * sprites);
}
BENCHMARK(ScriptSpritesFps)
    ->Args({10000, 3})
    ->Args({20000, 3})
    ->Args({10000, 48})
    ->Args({20000, 48})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
