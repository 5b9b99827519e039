// vemra-assets: writes picture, font and model files in the formats the engine reads.
//   vemra-assets demo <folder>    the demo game's pictures (sheet.png, photo.dds, keyed.bmp, panel.brbm,
//                                 backdrop.png), the font texture font.bmp and the digit strip digits.png
//   vemra-assets model <folder>   the demo's skinned tube: tube.msh, tube.tak, tube.mat and tube_skin.dds,
//                                 which name each other as "data/model/..." inside the game
//   vemra-assets anim <folder>    the demo's 2D animation sets hero.anm, hero_old.anm (version 16) and
//                                 actors.anm (hero, crate, wall; their tiles actor_tiles.png),
//                                 controller_kinds.anm (disc, striped panel, ring; controller_kinds.png),
//                                 their sprite sheet hero_sheet.png; for takes built from properties
//                                 the coin sheet coin_sheet.png and the folder sparkle/ of
//                                 frames sparkle_0.png to sparkle_4.png beside a preview.png
//   vemra-assets effect <folder>  the demo's effect definitions demo_ring.eft, demo_particle.eft,
//                                 demo_trail.eft, demo_screen.eft and demo_spark.eft, and their textures
//                                 in Texture/Effect/ (glow.png, ring.png, wave.png) behind the effect
//                                 texture wrapper

#include "animation_files.h"
#include "controller_kinds_animation.h"
#include "effect_files.h"
#include "older_animation_files.h"
#include "spark_demo_effect.h"
#include "font_files.h"
#include "image_files.h"
#include "model_files.h"
#include "trail_demo_effect.h"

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
  const a::ControllerKindsAnimation kinds = a::MakeControllerKindsAnimation("controller_kinds.png");
  std::error_code error;
  std::filesystem::create_directories(folder + "/sparkle", error);
  bool ok = a::SaveFile(folder + "/hero.anm", animation.set) &&
            a::SaveFile(folder + "/hero_old.anm", a::MakeOldDemoAnimation("hero_sheet.png")) &&
            a::SaveFile(folder + "/hero_sheet.png", a::WritePng(animation.sheet)) &&
            a::SaveFile(folder + "/coin_sheet.png", a::WritePng(CoinSheet())) &&
            a::SaveFile(folder + "/actors.anm", actors.set) &&
            a::SaveFile(folder + "/actor_tiles.png", a::WritePng(actors.tiles)) &&
            a::SaveFile(folder + "/controller_kinds.anm", kinds.set) &&
            a::SaveFile(folder + "/controller_kinds.png", a::WritePng(kinds.picture)) &&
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

// The particle demo, in pixels of the effects area: a fountain of soft glow quads that rise and fall
// (colour start -> mid -> end), a circle that launches every 30 degrees in turn, and bursts of quads
// stretched along their flight.
vemra::assets::Bytes ParticleDemoEffect(const char* texture) {
  namespace a = vemra::assets;
  using namespace a::eft;
  const std::uint32_t glow = a::EffectTextureId(texture);
  auto particles = [&](float x, std::uint8_t shapeAndDirection) {
    return a::EffectElement(1)
        .Set<std::int16_t>(kKeep, -1)
        .Set<std::int16_t>(kEmitDuration, -1)
        .Set<float>(kOffset, x)
        .Set<std::uint8_t>(kShapeAndDirection, shapeAndDirection)
        .Set<std::uint32_t>(Slot(0) + kTextureId, glow)
        .Set<std::uint8_t>(kBlendMode, 1);
  };
  a::EffectDefinition definition;
  definition.elements = {
      particles(-30.0f, 0x30)  // fountain: a point, random directions
          .Set<std::uint16_t>(kPoolSize, 96)
          .Set<std::uint8_t>(kEmitCount, 2)
          .Set<std::uint8_t>(kIntervalMin, 2)
          .Set<std::uint8_t>(kIntervalMax, 2)
          .Set<std::int16_t>(kKeepMin, 24)
          .Set<std::int16_t>(kKeepMin + 2, 34)
          .Set<std::int16_t>(kFadeOutMin, 10)
          .Set<std::int16_t>(kFadeOutMin + 2, 10)
          .Set<float>(kSpeedFrom, 0.7f)
          .Set<float>(kLiftMin, -2.6f)  // pixels grow downwards: lift is negative, gravity positive
          .Set<float>(kLiftMax, -1.8f)
          .Set<float>(kGravity, 0.12f)
          .Set<float>(kWidthStart, 5.0f)
          .Set<float>(kWidthStart + 4, 1.5f)
          .Set<float>(kWidthStart + 8, 4.0f)
          .Set<std::uint32_t>(kParticleFlags, 0x100)  // height follows width
          .Set<std::uint32_t>(kColorStart, 0xFFFFFFA0u)
          .Set<std::uint32_t>(kColorMid, 0xFFFFA030u)
          .Set<std::uint32_t>(kColorEnd, 0x40FF3010u),
      particles(10.0f, 0x72)  // circle: radius 14, a launch every 30 degrees, outwards
          .Set<std::uint16_t>(kPoolSize, 48)
          .Set<std::uint8_t>(kIntervalMin, 3)
          .Set<std::uint8_t>(kIntervalMax, 3)
          .Set<float>(kShapeParams + 4, 14.0f)
          .Set<float>(kShapeParams + 16, 30.0f)
          .Set<float>(kShapeParams + 20, 1.0f)
          .Set<std::uint32_t>(kParticleFlags, 0x104)
          .Set<std::int16_t>(kKeepMin, 20)
          .Set<std::int16_t>(kKeepMin + 2, 20)
          .Set<std::int16_t>(kFadeOutMin, 12)
          .Set<std::int16_t>(kFadeOutMin + 2, 12)
          .Set<float>(kSpeedFrom, 0.8f)
          .Set<float>(kWidthStart, 4.0f)
          .Set<float>(kWidthStart + 4, 1.0f)
          .Set<float>(kWidthStart + 8, 3.0f)
          .Set<std::uint32_t>(kColorStart, 0xFF80E0FFu)
          .Set<std::uint32_t>(kColorMid, 0xFF4080FFu)
          .Set<std::uint32_t>(kColorEnd, 0x002040FFu),
      particles(45.0f, 0x72)  // line burst: random angles round a small circle, stretched along the flight
          .Set<std::uint16_t>(kPoolSize, 64)
          .Set<std::uint8_t>(kEmitCount, 16)
          .Set<std::uint8_t>(kIntervalMin, 30)
          .Set<std::uint8_t>(kIntervalMax, 30)
          .Set<std::uint8_t>(kShapeParams, 1)  // random angle
          .Set<std::int16_t>(kShapeParams + 12, -180)
          .Set<std::int16_t>(kShapeParams + 14, 180)
          .Set<float>(kShapeParams + 4, 2.0f)
          .Set<float>(kShapeParams + 20, 1.0f)
          .Set<std::uint8_t>(kPrimAndOrientation, 0x13)  // quads, stretched along the motion
          .Set<std::int16_t>(kKeepMin, 14)
          .Set<std::int16_t>(kKeepMin + 2, 18)
          .Set<std::int16_t>(kFadeOutMin, 8)
          .Set<std::int16_t>(kFadeOutMin + 2, 8)
          .Set<float>(kSpeedFrom, 2.6f)
          .Set<float>(kWidthStart, 6.0f)
          .Set<float>(kWidthStart + 4, 2.0f)
          .Set<float>(kWidthStart + 8, 5.0f)
          .Set<float>(kHeightStart, 1.2f)
          .Set<float>(kHeightStart + 4, 0.6f)
          .Set<float>(kHeightStart + 8, 1.0f)
          .Set<std::uint32_t>(kColorStart, 0xFFFFFFFFu)
          .Set<std::uint32_t>(kColorMid, 0xFFB0FF80u)
          .Set<std::uint32_t>(kColorEnd, 0x0040FF40u)};
  definition.textureNames.push_back(texture);
  return a::WriteEffectDefinition(definition);
}

// The demo's geometry, a few pixels each about the definition's origin: a white ring growing over its
// first 60 frames, a textured billboard ring turning without end, a ring magnifying what lies behind
// it, a flickering glow disc and a dome sweeping its colours to and fro. Every element lives on.
vemra::assets::Bytes GeometryEffect(const char* ringTexture) {
  namespace a = vemra::assets;
  namespace e = a::eft;
  constexpr std::uint8_t kShine = 2, kRing = 3, kOrb = 4;
  auto element = [](std::uint8_t kind, float x, float y) {
    return a::EffectElement(kind)
        .Set<std::int16_t>(e::kFadeIn, 0)
        .Set<std::int16_t>(e::kKeep, -1)
        .Set<std::int16_t>(e::kFadeOut, 61)  // tracks run over 60 frames
        .Set<float>(e::kOffset, x)
        .Set<float>(e::kOffset + 4, y);
  };
  auto radii = [](a::FieldBlock block, float inner, float outer) {
    return block.Set<float>(e::kRingInnerRadius, inner)
        .Set<float>(e::kRingInnerRadius + e::kEasedTo, inner)
        .Set<float>(e::kRingOuterRadius, outer)
        .Set<float>(e::kRingOuterRadius + e::kEasedTo, outer);
  };
  a::EffectDefinition definition;
  definition.elements.push_back(element(kRing, -60, -16)
                                    .Set<float>(e::kRotation, -90)  // the band faces the camera
                                    .Set<float>(e::kRingInnerRadius, 2)
                                    .Set<float>(e::kRingInnerRadius + e::kEasedTo, 8)
                                    .Set<float>(e::kRingOuterRadius, 4)
                                    .Set<float>(e::kRingOuterRadius + e::kEasedTo, 15));
  definition.elements.push_back(
      radii(element(kRing, -30, 16), 5, 14)
          .Set<std::uint32_t>(e::kRingFlags, 1)  // billboard
          .Set<std::int16_t>(e::kRingArc, 270)
          .Set<float>(e::kRingRotationTo + 8, 4)  // degrees a frame about its axis
          .Set<std::uint32_t>(e::Slot(0) + e::kTextureId, a::EffectTextureId(ringTexture)));
  a::FieldBlock magnifier = radii(element(kRing, 0, -16), 0, 16)
                                .Set<std::uint32_t>(e::kRingFlags, 1)
                                .Set<std::uint32_t>(e::Slot(0) + e::kTextureId, a::EffectTextureId("FB"))
                                .Set<float>(e::Slot(0) + e::kFactorA, 0.5f)
                                .Set<float>(e::Slot(0) + e::kFactorB, 0.5f);
  for (std::size_t at : {e::kRingInnerColor, e::kRingOuterColor})
    magnifier.Set<std::uint32_t>(at, 0xFFFFFFFF).Set<std::uint32_t>(at + 4, 0xFFFFFFFF);
  definition.elements.push_back(magnifier);
  definition.elements.push_back(element(kShine, 30, 16)
                                    .Set<std::uint8_t>(e::kShineRays, 24)
                                    .Set<float>(e::kShineLength, 14)
                                    .Set<float>(e::kShineLength + 4, 14)
                                    .Set<std::uint32_t>(e::kShineCenterColor, 0xFFFFF0A0)
                                    .Set<std::uint32_t>(e::kShineCenterColor + 4, 0xFFFFF0A0)
                                    .Set<std::uint8_t>(e::kShineFlickerMode, 1)
                                    .Set<std::uint8_t>(e::kShineFlickerPeriod, 20)
                                    .Set<std::uint8_t>(e::kShineFlickerDepth, 60));
  definition.elements.push_back(element(kOrb, 60, -10)
                                    .Set<float>(e::kRotation, -90)  // the dome stands up
                                    .Set<std::uint32_t>(e::kOrbFlags, 2)
                                    .Set<std::uint8_t>(e::kOrbCoverage, 50)
                                    .Set<float>(e::kOrbRadius, 14)
                                    .Set<float>(e::kOrbRadius + 4, 14)
                                    .Set<float>(e::kOrbVerticalRadius, 14)
                                    .Set<float>(e::kOrbVerticalRadius + 4, 14)
                                    .Set<std::uint32_t>(e::kOrbTopColor, 0xFFFF4040)
                                    .Set<std::uint32_t>(e::kOrbTopColor + 4, 0xFF4040FF)
                                    .Set<std::uint32_t>(e::kOrbBottomColor, 0x8040FF40)
                                    .Set<std::uint32_t>(e::kOrbBottomColor + 4, 0x80FFFF40)
                                    .Set<std::uint8_t>(e::kOrbColorLoop, 3));
  definition.textureNames.push_back(ringTexture);
  return a::WriteEffectDefinition(definition);
}

// The screen kinds' demo, in pixels about its place in the effects area: a ripple on the sprite strip
// below, its waves running outward for good; thin light focus lines bursting from the place and fading
// out within a few hundred pixels (the wedges always reach past the screen's corners, so a high contrast
// thins their far ends away); and 60 frames in, one short blur pulse over the whole scene.
vemra::assets::Bytes ScreenDemoEffect() {
  namespace a = vemra::assets;
  namespace e = a::eft;
  constexpr std::uint8_t kRipple = 8, kBlur = 9, kFxLine = 10;
  constexpr std::uint8_t kOpaque = 0, kAlpha = 2;
  a::FieldBlock ripple = a::EffectElement(kRipple)
                             .Set<std::int16_t>(e::kKeep, -1)
                             .Set<float>(e::kOffset, -50)
                             .Set<float>(e::kOffset + 4, 140)
                             .Set<std::uint8_t>(e::kBlendMode, kOpaque)
                             .Set<std::uint8_t>(e::kRipplePlane, 1)  // the screen's plane
                             .Set<float>(e::kRippleRadiusStart, 60)
                             .Set<float>(e::kRipplePhaseStep, -0.2f);  // crests move about a pixel a frame
  // Amplitude and frequency in picture fractions: crests 32 pixels apart, pushed by up to 6 pixels.
  for (std::size_t key : {e::kRippleAmplitudeStart, e::kRippleAmplitudeMiddle, e::kRippleAmplitudeEnd})
    ripple.Set<float>(key, 0.005f);
  for (std::size_t key : {e::kRippleFrequencyStart, e::kRippleFrequencyMiddle, e::kRippleFrequencyEnd})
    ripple.Set<float>(key, 250.0f);
  a::FieldBlock pulse = a::EffectElement(kBlur)
                            .Set<std::int16_t>(e::kDelay, 60)
                            .Set<std::int16_t>(e::kFadeIn, 4)
                            .Set<std::int16_t>(e::kKeep, 6)
                            .Set<std::int16_t>(e::kFadeOut, 10)
                            .Set<std::uint32_t>(e::kBlurColor, 0xC0FFFFFFu);
  for (std::size_t reach : {e::kBlurReachLeft, e::kBlurReachTop, e::kBlurReachRight, e::kBlurReachBottom})
    pulse.Set<float>(reach, 1.015f);
  a::FieldBlock lines = a::EffectElement(kFxLine)
                            .Set<std::int16_t>(e::kFadeIn, 20)
                            .Set<std::int16_t>(e::kKeep, -1)
                            .Set<std::uint8_t>(e::kBlendMode, kAlpha)
                            .Set<float>(e::kContrast, 20)
                            .Set<std::uint8_t>(e::kFxLineFlags, 1)  // centred on the effect's own place
                            .Set<float>(e::kFxLineDensity, 0.3f)
                            .Set<float>(e::kFxLineHalfAngleMin, 0.6f)
                            .Set<float>(e::kFxLineHalfAngleMax, 1.4f)
                            .Set<float>(e::kFxLineInnerRadiusMin, 30)
                            .Set<float>(e::kFxLineInnerRadiusMax, 50)
                            .Set<std::uint32_t>(e::kFxLineInnerColor, 0xFFFFFFFFu)
                            .Set<std::uint32_t>(e::kFxLineOuterColor, 0x00FFFFFFu);
  a::EffectDefinition definition;
  definition.elements = {ripple, lines, pulse};
  return a::WriteEffectDefinition(definition);
}

int WriteEffects(const std::string& folder) {
  namespace a = vemra::assets;
  std::error_code error;
  std::filesystem::create_directories(folder + "/Texture/Effect", error);
  const bool ok =
      a::SaveFile(folder + "/Texture/Effect/glow.png", a::WrapEffectTexture(a::WritePng(Glow(32, false)))) &&
      a::SaveFile(folder + "/Texture/Effect/ring.png", a::WrapEffectTexture(a::WritePng(Glow(64, true)))) &&
      a::SaveFile(folder + "/demo_ring.eft", GeometryEffect("Texture/Effect/ring.png")) &&
      a::SaveFile(folder + "/demo_particle.eft", ParticleDemoEffect("Texture/Effect/glow.png")) &&
      a::SaveFile(folder + "/Texture/Effect/wave.png",
                  a::WrapEffectTexture(a::WritePng(a::WaveOffsets(32)))) &&
      a::SaveFile(folder + "/demo_trail.eft", a::TrailDemoEffect("Texture/Effect/wave.png")) &&
      a::SaveFile(folder + "/demo_screen.eft", ScreenDemoEffect()) &&
      a::SaveFile(folder + "/demo_spark.eft", a::SparkDemoEffect("Texture/Effect/glow.png"));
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
