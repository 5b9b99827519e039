// Drawing through command slots on the GL backend (a hidden 1280 x 720 window; headless runs use the
// software rasteriser):
// - SpritesUnderCamera2D: 10,000 native sprites, each with its own world matrix (place and turn), in a
//   slot after a Camera2D; the time is the game thread's from the slot's Execute to the call of
//   Present. Counters: present_cpu_ms, Present's own CPU time on this thread; gl_draws, the GL draw
//   calls of a frame; sprites_per_gl_draw.
// - SpritesAlternatingTextures: the same with every other sprite on a second texture, so no two
//   neighbours share their state.
// - SlotDispatch: the cost of a slot calling 10,000 drawables that do almost nothing, beside
//   StdFunctionLoop, a loop over as many std::function objects.

#include "hidden_window_graphics.h"
#include "framework/actor/camera.h"
#include "platform/gpu/gl/gl_device.h"
#include "platform/window/window.h"
#include "render/device/d3d11_graphics.h"
#include "render/primitives/camera.h"
#include "render/primitives/primitive.h"
#include "render/script/draw_command_slot.h"
#include "slot_frames.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

namespace Gfx = Brel::D3D11Graphics;

constexpr int kSprites = 10000;

std::shared_ptr<Brel::D3D11Texture> MakeTexture(std::uint32_t colour) {
  const std::uint32_t texels[16] = {colour, colour, colour, colour, colour, colour, colour, colour,
                                    colour, colour, colour, colour, colour, colour, colour, colour};
  auto texture = std::make_shared<Brel::D3D11Texture>();
  texture->texture = Gfx::GetDevice().CreateTexture2D({.width = 4, .height = 4}, nullptr);
  if (!texture->texture) return nullptr;
  Gfx::GetContext().UpdateTexture(*texture->texture, 0, {texels, 16});
  texture->view = Gfx::GetDevice().CreateShaderResourceView(texture->texture);
  texture->width = texture->height = texture->imageWidth = texture->imageHeight = 4;
  return texture;
}

// A sprite as a drawable: it draws itself when its slot runs.
struct SpriteDrawable {
  Brel::Sprite sprite;
  Torvan::SlotConnection connection;

  static void Draw(void* self) {
    static const Brel::MATRIX kParent = Brel::MatrixIdentity();
    static_cast<SpriteDrawable*>(self)->sprite.Draw(kParent, {1, 1, 1, 0.9f});
  }
};

class Scene {
 public:
  explicit Scene(bool alternateTextures) {
    window_ = CreateHiddenWindowGraphics(1280, 720);
    if (!window_) return;
    textures_[0] = MakeTexture(0xFF40C0FFu);
    textures_[1] = MakeTexture(0xFFFF8040u);
    if (!textures_[0] || !textures_[1]) return;
    slot_ = std::make_shared<Torvan::DrawCommandSlot>();
    camera_ = std::make_unique<Torvan::Camera2D>();
    camera_->ConnectRenderSlot({slot_}, -1);
    sprites_ = std::make_unique<SpriteDrawable[]>(kSprites);
    for (int i = 0; i < kSprites; ++i) {
      Brel::Sprite& sprite = sprites_[i].sprite;
      sprite.SetTexture(textures_[alternateTextures ? i % 2 : 0], 0, 0, 4, 4);
      sprite.SetBlend(Brel::kBlendAlpha);
      sprite.Scale(4, 4, 1);
      sprite.Rotate(0, 0, 0.01f * float(i));
      sprite.Translate(float(i * 37 % 1270), float(i * 53 % 710), 0);
      Torvan::ConnectRenderSlot(sprites_[i].connection, {slot_}, 0, {&SpriteDrawable::Draw, &sprites_[i]});
    }
    ready_ = true;
  }
  ~Scene() {
    sprites_.reset();
    camera_.reset();
    slot_.reset();
    textures_ = {};
    Brel::CurrentCamera = nullptr;
    if (Gfx::IsCreated()) Gfx::Release();
  }
  bool Ready() const { return ready_; }
  Torvan::DrawCommandSlot& Slot() { return *slot_; }

 private:
  std::unique_ptr<vemra::platform::Window> window_;
  std::array<std::shared_ptr<Brel::D3D11Texture>, 2> textures_;
  std::shared_ptr<Torvan::DrawCommandSlot> slot_;
  std::unique_ptr<Torvan::Camera2D> camera_;
  std::unique_ptr<SpriteDrawable[]> sprites_;
  bool ready_ = false;
};

void DrawSprites(benchmark::State& state, bool alternateTextures) {
  Scene scene(alternateTextures);
  if (!scene.Ready()) {
    state.SkipWithError("no GL device");
    return;
  }
  bench_slots::MeasureSlotFrames(state, scene.Slot(), kSprites);
}

void SpritesUnderCamera2D(benchmark::State& state) { DrawSprites(state, false); }
BENCHMARK(SpritesUnderCamera2D)->Unit(benchmark::kMillisecond);

void SpritesAlternatingTextures(benchmark::State& state) { DrawSprites(state, true); }
BENCHMARK(SpritesAlternatingTextures)->Unit(benchmark::kMillisecond);

struct Counter {
  int calls = 0;
  Torvan::SlotConnection connection;
  static void Draw(void* self) { benchmark::DoNotOptimize(++static_cast<Counter*>(self)->calls); }
};

void SlotDispatch(benchmark::State& state) {
  auto slot = std::make_shared<Torvan::DrawCommandSlot>();
  std::vector<Counter> drawables(kSprites);
  for (Counter& c : drawables) Torvan::ConnectRenderSlot(c.connection, {slot}, 0, {&Counter::Draw, &c});
  for (auto _ : state) slot->Execute();
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(SlotDispatch)->Unit(benchmark::kMicrosecond);

void StdFunctionLoop(benchmark::State& state) {
  std::vector<Counter> drawables(kSprites);
  std::vector<std::function<void()>> functions;
  for (Counter& c : drawables) functions.emplace_back([&c] { Counter::Draw(&c); });
  for (auto _ : state)
    for (const auto& f : functions) f();
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(StdFunctionLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
