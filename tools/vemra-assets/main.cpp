// vemra-assets: writes picture, font and model files in the formats the engine reads.
//   vemra-assets demo <folder>    the demo game's pictures (sheet.png, photo.dds, keyed.bmp, panel.brbm,
//                                 backdrop.png), the font texture font.bmp and the digit strip digits.png
//   vemra-assets model <folder>   the demo's skinned tube: tube.msh, tube.tak, tube.mat and tube_skin.dds,
//                                 which name each other as "data/model/..." inside the game
//   vemra-assets anim <folder>    the demo's 2D animation sets hero.anm, hero_old.anm (version 16) and
//                                 actors.anm (hero, crate, wall; their tiles actor_tiles.png), their
//                                 sprite sheet hero_sheet.png; for takes built from
//                                 properties the coin sheet coin_sheet.png and the folder sparkle/ of
//                                 frames sparkle_0.png to sparkle_4.png beside a preview.png
//   vemra-assets effect <folder>  the demo's effect definitions demo_ring.eft and demo_spark.eft, and
//                                 their textures in Texture/Effect/ (glow.png, ring.png) behind the
//                                 effect texture wrapper

#include "animation_files.h"
#include "effect_files.h"
#include "older_animation_files.h"
#include "font_files.h"
#include "image_files.h"
#include "model_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using vemra::assets::Rgba;

std::uint32_t Pack(int r, int g, int b, int a) {
  auto clamp = [](int v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return clamp(r) << 24 | clamp(g) << 16 | clamp(b) << 8 | clamp(a);
}

// Four 32 x 32 cells: soft discs in four colours, transparent around them.
Rgba SpriteSheet() {
  Rgba sheet(128, 32);
  const int colours[4][3] = {{250, 90, 70}, {90, 220, 120}, {90, 150, 250}, {245, 215, 80}};
  for (std::uint32_t y = 0; y < 32; ++y)
    for (std::uint32_t x = 0; x < 128; ++x) {
      const int cell = static_cast<int>(x / 32);
      const float dx = (x % 32) + 0.5f - 16, dy = y + 0.5f - 16;
      const float d = std::sqrt(dx * dx + dy * dy);
      const int alpha = static_cast<int>(std::lround((15.0f - d) * 255.0f));
      const float light = 1.0f - d / 24.0f;
      const int* c = colours[cell];
      sheet.Set(x, y, Pack(int(c[0] * light), int(c[1] * light), int(c[2] * light), alpha));
    }
  return sheet;
}

// 256 x 256: a landscape of sky, sun and hills.
Rgba Photo() {
  Rgba photo(256, 256);
  for (std::uint32_t y = 0; y < 256; ++y)
    for (std::uint32_t x = 0; x < 256; ++x) {
      const float hill = 170 + 25 * std::sin(x * 0.04f) + 10 * std::sin(x * 0.13f);
      const float sx = x - 180.0f, sy = y - 70.0f;
      std::uint32_t colour;
      if (y > hill)
        colour = Pack(40 + int(y / 8), 120 + int((y - hill) / 2), 50, 255);
      else if (sx * sx + sy * sy < 900)
        colour = Pack(255, 230, 120, 255);
      else
        colour = Pack(90 + int(y / 3), 150 + int(y / 4), 235, 255);
      photo.Set(x, y, colour);
    }
  return photo;
}

// 64 x 64: a checked badge on pure green, which the BMP decoder turns transparent.
Rgba Keyed() {
  Rgba keyed(64, 64);
  for (std::uint32_t y = 0; y < 64; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) {
      const int dx = int(x) - 32, dy = int(y) - 32;
      const bool inside = std::abs(dx) + std::abs(dy) < 30;
      const bool check = ((x / 8) + (y / 8)) % 2 == 0;
      keyed.Set(x, y,
                !inside ? Pack(0, 255, 0, 255)
                : check ? Pack(230, 230, 240, 255)
                        : Pack(200, 60, 140, 255));
    }
  return keyed;
}

// 96 x 48: a framed panel with a vertical gradient and translucent inside.
Rgba Panel() {
  Rgba panel(96, 48);
  for (std::uint32_t y = 0; y < 48; ++y)
    for (std::uint32_t x = 0; x < 96; ++x) {
      const bool frame = x < 3 || y < 3 || x >= 93 || y >= 45;
      panel.Set(x, y, frame ? Pack(250, 250, 250, 255) : Pack(30, 40 + int(y * 2), 90 + int(y * 2), 190));
    }
  return panel;
}

// 320 x 180: a dusk gradient with stripes, for the background load.
Rgba Backdrop() {
  Rgba backdrop(320, 180);
  for (std::uint32_t y = 0; y < 180; ++y)
    for (std::uint32_t x = 0; x < 320; ++x) {
      const int stripe = ((x + y) / 20) % 2 ? 12 : 0;
      backdrop.Set(x, y, Pack(60 + int(y / 2) + stripe, 30 + int(y / 4), 90 + stripe, 255));
    }
  return backdrop;
}

// The Japanese characters of the demo's texts (data/script/text_demo.nut), beside ASCII.
constexpr const char* kDemoJapanese = "文字列もじれつの表示縦書き月グラデーション縁取り";
constexpr const char* kDemoFont = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

bool WriteFonts(const std::string& folder) {
  namespace a = vemra::assets;
  a::FontOptions options{.fontPath = kDemoFont, .size = 24, .margin = 1, .characters = {}};
  for (char c = 0x20; c < 0x7F; ++c) options.characters += c;
  options.characters += kDemoJapanese;
  a::FontTextureFile font;
  std::string error;
  a::Bytes digits;
  std::uint32_t cellWidth = 0, cellHeight = 0;
  if (!a::WriteFontTexture(options, font, error) ||
      !a::WriteDigitStrip(kDemoFont, 32, digits, cellWidth, cellHeight, error)) {
    std::fprintf(stderr, "vemra-assets: %s\n", error.c_str());
    return false;
  }
  return a::SaveFile(folder + "/font.bmp", font.file) && a::SaveFile(folder + "/digits.png", digits);
}

int WriteDemo(const std::string& folder) {
  namespace a = vemra::assets;
  if (!WriteFonts(folder)) return 1;
  const bool ok = a::SaveFile(folder + "/sheet.png", a::WritePng(SpriteSheet())) &&
                  a::SaveFile(folder + "/photo.dds", a::WriteDds(Photo(), a::DdsFormat::Bc3, 5)) &&
                  a::SaveFile(folder + "/keyed.bmp", a::WriteBmp24(Keyed())) &&
                  a::SaveFile(folder + "/panel.brbm", a::WriteBrbm32(Panel(), 96)) &&
                  a::SaveFile(folder + "/backdrop.png", a::WritePng(Backdrop(), {.kind = a::PngKind::Rgb}));
  if (!ok) std::fprintf(stderr, "vemra-assets: cannot write into %s\n", folder.c_str());
  return ok ? 0 : 1;
}

int WriteModel(const std::string& folder) {
  namespace a = vemra::assets;
  const a::DemoModel model = a::MakeDemoModel("data/model/tube", "data/model/tube_skin");
  const bool ok = a::SaveFile(folder + "/tube.msh", model.mesh) &&
                  a::SaveFile(folder + "/tube.tak", model.take) &&
                  a::SaveFile(folder + "/tube.mat", model.material) &&
                  a::SaveFile(folder + "/tube_skin.dds", a::WriteDds(model.texture, a::DdsFormat::Bc1, 0));
  if (!ok) std::fprintf(stderr, "vemra-assets: cannot write into %s\n", folder.c_str());
  return ok ? 0 : 1;
}

// Eight 32 x 32 cells of a coin turning about its upright axis: a gold disc narrowed by the turn,
// with a darker rim, transparent around it.
Rgba CoinSheet() {
  constexpr int kCells = 8, kCell = 32;
  Rgba sheet(kCells * kCell, kCell);
  for (int cell = 0; cell < kCells; ++cell) {
    const float halfWidth = std::max(1.5f, 13.0f * std::fabs(std::cos(float(cell) * 3.14159265f / kCells)));
    for (int y = 0; y < kCell; ++y)
      for (int x = 0; x < kCell; ++x) {
        const float dx = (x + 0.5f - 16) / halfWidth, dy = (y + 0.5f - 16) / 13.0f;
        const float d = std::sqrt(dx * dx + dy * dy);
        const int light = int(40 * (1 - dx));
        const std::uint32_t colour = d > 1      ? 0
                                     : d > 0.8f ? Pack(200, 140, 30, 255)
                                                : Pack(215 + light, 180 + light, 60, 255);
        sheet.Set(std::uint32_t(cell * kCell + x), std::uint32_t(y), colour);
      }
  }
  return sheet;
}

// A four-pointed star of 24 x 24 whose arms reach `reach` pixels, white at the centre fading to gold.
Rgba Sparkle(float reach) {
  Rgba star(24, 24);
  for (std::uint32_t y = 0; y < 24; ++y)
    for (std::uint32_t x = 0; x < 24; ++x) {
      const float dx = std::fabs(x + 0.5f - 12), dy = std::fabs(y + 0.5f - 12);
      // Thin along the axes, so the arms narrow towards their tips.
      const float arm = std::min(dx, dy) * 4 + std::max(dx, dy);
      const float strength = std::clamp(1 - arm / reach, 0.0f, 1.0f);
      star.Set(x, y, Pack(255, 230 + int(25 * strength), 120 + int(135 * strength), int(255 * strength)));
    }
  return star;
}

int WriteAnimation(const std::string& folder) {
  namespace a = vemra::assets;
  const a::DemoAnimation animation = a::MakeDemoAnimation("hero_sheet.png");
  const a::ActorsAnimation actors = a::MakeActorsAnimation("hero_sheet.png", "actor_tiles.png");
  std::error_code error;
  std::filesystem::create_directories(folder + "/sparkle", error);
  bool ok = a::SaveFile(folder + "/hero.anm", animation.set) &&
            a::SaveFile(folder + "/hero_old.anm", a::MakeOldDemoAnimation("hero_sheet.png")) &&
            a::SaveFile(folder + "/hero_sheet.png", a::WritePng(animation.sheet)) &&
            a::SaveFile(folder + "/coin_sheet.png", a::WritePng(CoinSheet())) &&
            a::SaveFile(folder + "/actors.anm", actors.set) &&
            a::SaveFile(folder + "/actor_tiles.png", a::WritePng(actors.tiles)) &&
            a::SaveFile(folder + "/sparkle/preview.png", a::WritePng(Sparkle(30)));
  const float reaches[5] = {5, 9, 14, 9, 5};
  for (int i = 0; i < 5 && ok; ++i)
    ok = a::SaveFile(folder + "/sparkle/sparkle_" + std::to_string(i) + ".png",
                     a::WritePng(Sparkle(reaches[i])));
  if (!ok) std::fprintf(stderr, "vemra-assets: cannot write into %s\n", folder.c_str());
  return ok ? 0 : 1;
}

// A white glow of `size` pixels whose alpha falls from the centre, or, with `ring`, peaks on a circle at
// 70 % of the radius.
Rgba Glow(std::uint32_t size, bool ring) {
  Rgba glow(size, size);
  const float half = float(size) / 2;
  for (std::uint32_t y = 0; y < size; ++y)
    for (std::uint32_t x = 0; x < size; ++x) {
      const float dx = (x + 0.5f - half) / half, dy = (y + 0.5f - half) / half;
      const float d = std::sqrt(dx * dx + dy * dy);
      const float strength = ring ? 1 - std::fabs(d - 0.7f) / 0.25f : 1 - d;
      glow.Set(x, y, Pack(255, 255, 255, int(255 * std::clamp(strength, 0.0f, 1.0f))));
    }
  return glow;
}

// One element of `kind` that never ends, drawn with the texture `texture` (a path under the effect folder).
vemra::assets::Bytes OneElementEffect(std::uint8_t kind, const char* texture) {
  namespace a = vemra::assets;
  a::EffectDefinition definition;
  definition.elements.push_back(
      a::EffectElement(kind)
          .Set<std::int16_t>(a::eft::kKeep, -1)
          .Set<std::uint32_t>(a::eft::Slot(0) + a::eft::kTextureId, a::EffectTextureId(texture)));
  definition.textureNames.push_back(texture);
  return a::WriteEffectDefinition(definition);
}

int WriteEffects(const std::string& folder) {
  namespace a = vemra::assets;
  constexpr std::uint8_t kParticle = 1, kRing = 3;
  std::error_code error;
  std::filesystem::create_directories(folder + "/Texture/Effect", error);
  const bool ok =
      a::SaveFile(folder + "/Texture/Effect/glow.png", a::WrapEffectTexture(a::WritePng(Glow(32, false)))) &&
      a::SaveFile(folder + "/Texture/Effect/ring.png", a::WrapEffectTexture(a::WritePng(Glow(64, true)))) &&
      a::SaveFile(folder + "/demo_ring.eft", OneElementEffect(kRing, "Texture/Effect/ring.png")) &&
      a::SaveFile(folder + "/demo_spark.eft", OneElementEffect(kParticle, "Texture/Effect/glow.png"));
  if (!ok) std::fprintf(stderr, "vemra-assets: cannot write into %s\n", folder.c_str());
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "demo") == 0) return WriteDemo(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "model") == 0) return WriteModel(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "anim") == 0) return WriteAnimation(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "effect") == 0) return WriteEffects(argv[2]);
  std::fprintf(stderr, "usage: vemra-assets demo|model|anim|effect <folder>\n");
  return 2;
}
