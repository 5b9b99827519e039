// Text drawing:
// - LayoutThousandCharacters: String.Set of 1,000 CP932 characters (mostly double-byte, a line break
//   every 40, two ruby groups) over a font of 200 glyphs; beside GlyphLookupOnly, a loop over the
//   same bytes that only finds each glyph record, writing no vertex.
// - StringOfThousandGlyphs: one String of 1,000 glyphs in a slot under a Camera2D on the GL backend
//   (a hidden 1280 x 720 window; headless runs use the software rasteriser). gl_draws counts the GL
//   draws of a frame.
// - NumbersChangingEveryFrame: 1,000 Numbers (6 digits) whose values change every frame, beside
//   SpritesForComparison, 1,000 Sprites; the time is the game thread's from the first SetValue to the
//   call of Present, per drawable in items.

#include "hidden_window_graphics.h"
#include "framework/actor/camera.h"
#include "host/script/script_vm.h"
#include "platform/gpu/gl/gl_device.h"
#include "platform/window/window.h"
#include "render/device/d3d11_graphics.h"
#include "render/primitives/camera.h"
#include "render/script/graphics.h"
#include "render/script/script_drawables.h"
#include "render/script/script_text.h"
#include "slot_frames.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace Gfx = Brel::D3D11Graphics;

constexpr int kCharacters = 1000;
constexpr int kDrawables = 1000;

// 200 double-byte glyphs (lead 0x88-0x89, trails from 0x9F) and ASCII.
std::shared_ptr<Torvan::FontTexture> MakeFont(std::shared_ptr<Brel::D3D11Texture> texture) {
  Torvan::FontTable table;
  table.size = 24;
  table.margin = 1;
  auto add = [&](std::uint16_t code) {
    const std::uint16_t n = std::uint16_t(table.glyphs.size());
    table.index[code] = n;
    table.glyphs.push_back(
        {std::uint16_t(n % 10 * 26), std::uint16_t(n / 10 % 10 * 26), 26, 26, 0, std::uint8_t(n / 100 % 4)});
  };
  for (int c = 0x20; c < 0x7F; ++c) add(std::uint16_t(c));
  for (int i = 0; i < 200; ++i) add(std::uint16_t((0x88 + i / 94) << 8 | (0x9F + i % 94)));
  auto font = std::make_shared<Torvan::FontTexture>();
  font->Assign(std::move(table), std::move(texture), 256, 256);
  return font;
}

std::string ThousandCharacters() {
  std::string text;
  int characters = 0;
  auto kanji = [&](int i) {
    text += char(0x88 + i % 200 / 94);
    text += char(0x9F + i % 200 % 94);
    ++characters;
  };
  for (int i = 0; characters < kCharacters; ++i) {
    if (i == 100 || i == 600) {
      text += "\\R[";
      for (int k = 0; k < 4; ++k) kanji(i + k);
      text += "|";
      for (int k = 0; k < 6; ++k) kanji(i + 50 + k);
      text += "]";
    } else if (i % 40 == 39) {
      text += "\\n";
    } else if (i % 10 == 5) {
      text += 'a';
      ++characters;
    } else {
      kanji(i);
    }
  }
  return text;
}

void LayoutThousandCharacters(benchmark::State& state) {
  Torvan::String string;
  string.Initialize(MakeFont(nullptr));
  const std::string text = ThousandCharacters();
  for (auto _ : state) {
    string.Set(text);
    benchmark::DoNotOptimize(string.Layout().vertices.data());
  }
  state.counters["glyphs"] = double(string.Layout().glyphCount);
  state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(LayoutThousandCharacters)->Unit(benchmark::kMicrosecond);

void GlyphLookupOnly(benchmark::State& state) {
  const auto font = MakeFont(nullptr);
  const std::string text = ThousandCharacters();
  for (auto _ : state) {
    unsigned advance = 0;
    for (std::size_t p = 0; p < text.size();) {
      const std::uint8_t byte = std::uint8_t(text[p]);
      const bool lead = (byte >= 0x81 && byte <= 0x9F) || byte >= 0xE0;
      const std::uint16_t code = lead ? std::uint16_t(byte << 8 | std::uint8_t(text[p + 1])) : byte;
      advance += font->Glyph(code).width;
      p += lead ? 2 : 1;
    }
    benchmark::DoNotOptimize(advance);
  }
  state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(GlyphLookupOnly)->Unit(benchmark::kMicrosecond);

std::shared_ptr<Brel::D3D11Texture> MakeTexture(std::uint32_t width, std::uint32_t height,
                                                std::uint32_t colour) {
  const std::vector<std::uint32_t> texels(std::size_t(width) * height, colour);
  auto texture = std::make_shared<Brel::D3D11Texture>();
  texture->texture = Gfx::GetDevice().CreateTexture2D({.width = width, .height = height}, nullptr);
  if (!texture->texture) return nullptr;
  Gfx::GetContext().UpdateTexture(*texture->texture, 0, {texels.data(), width * 4});
  texture->view = Gfx::GetDevice().CreateShaderResourceView(texture->texture);
  texture->width = texture->imageWidth = std::uint16_t(width);
  texture->height = texture->imageHeight = std::uint16_t(height);
  return texture;
}

// The GL module, the graphics module's text shaders, a slot and a Camera2D at its front.
class Scene {
 public:
  Scene() {
    window_ = CreateHiddenWindowGraphics(1280, 720);
    if (!window_) return;
    vm_ = Torvan::ScriptHost::CreateVM();
    Torvan::Graphics::Initialize(Sqrat::Table(vm_));
    slot_ = std::make_shared<Torvan::DrawCommandSlot>();
    camera_ = std::make_unique<Torvan::Camera2D>();
    camera_->ConnectRenderSlot({slot_}, -1);
    ready_ = true;
  }
  ~Scene() {
    camera_.reset();
    slot_.reset();
    Brel::CurrentCamera = nullptr;
    if (vm_ != nullptr) {
      Torvan::Graphics::Finalize();
      sq_close(vm_);
    }
    if (Gfx::IsCreated()) Gfx::Release();
  }
  bool Ready() const { return ready_; }
  Torvan::DrawCommandSlot& Slot() { return *slot_; }
  Torvan::DrawCommandRef Ref() const { return {slot_}; }

 private:
  std::unique_ptr<vemra::platform::Window> window_;
  HSQUIRRELVM vm_ = nullptr;
  std::shared_ptr<Torvan::DrawCommandSlot> slot_;
  std::unique_ptr<Torvan::Camera2D> camera_;
  bool ready_ = false;
};

void StringOfThousandGlyphs(benchmark::State& state) {
  Scene scene;
  if (!scene.Ready()) {
    state.SkipWithError("no GL device");
    return;
  }
  Torvan::String string;
  string.Initialize(MakeFont(MakeTexture(256, 256, 0xFFFFFFFFu)));
  std::string text;
  for (int i = 0; i < kCharacters; ++i) text += i % 50 == 49 ? 'a' : char(0x41 + i % 26);
  string.Set(text);
  string.ConnectRenderSlot(scene.Ref(), 0);
  bench_slots::MeasureSlotFrames(state, scene.Slot(), kCharacters);
  state.counters["glyphs"] = double(string.Layout().glyphCount);
}
BENCHMARK(StringOfThousandGlyphs)->Unit(benchmark::kMillisecond);

// kDrawables objects on a grid of 20 columns in the scene's slot, each prepared by `prepare`.
template <class Drawable, class Prepare>
std::vector<std::unique_ptr<Drawable>> PlaceOnGrid(Scene& scene, Prepare prepare) {
  std::vector<std::unique_ptr<Drawable>> drawables;
  for (int i = 0; i < kDrawables; ++i) {
    auto drawable = std::make_unique<Drawable>();
    prepare(*drawable);
    drawable->x = float(100 + i % 20 * 60);
    drawable->y = float(i / 20 * 14);
    drawable->ConnectRenderSlot(scene.Ref(), 0);
    drawables.push_back(std::move(drawable));
  }
  return drawables;
}

void NumbersChangingEveryFrame(benchmark::State& state) {
  Scene scene;
  if (!scene.Ready()) {
    state.SkipWithError("no GL device");
    return;
  }
  const auto digits = MakeTexture(160, 16, 0xFFFFFFFFu);
  auto numbers = PlaceOnGrid<Torvan::Number>(scene, [&](Torvan::Number& number) {
    number.number.SetTexture(digits, 0.0f, 0.0f, 16.0f, 16.0f, 6, 0.0f, 1);
  });
  int frame = 0;
  bench_slots::MeasureSlotFrames(state, scene.Slot(), kDrawables, [&] {
    ++frame;
    for (int i = 0; i < kDrawables; ++i) numbers[i]->SetValue(frame * 7 + i);
    return true;
  });
}
BENCHMARK(NumbersChangingEveryFrame)->Unit(benchmark::kMillisecond);

void SpritesForComparison(benchmark::State& state) {
  Scene scene;
  if (!scene.Ready()) {
    state.SkipWithError("no GL device");
    return;
  }
  const auto texture = MakeTexture(16, 16, 0xFFFFFFFFu);
  const auto sprites = PlaceOnGrid<Torvan::Sprite>(
      scene, [&](Torvan::Sprite& sprite) { sprite.sprite.SetTexture(texture, 0.0f, 0.0f, 16.0f, 16.0f); });
  bench_slots::MeasureSlotFrames(state, scene.Slot(), kDrawables);
}
BENCHMARK(SpritesForComparison)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
