#include "animation_files.h"

#include "byte_writer.h"

#include <cmath>

namespace vemra::assets {
namespace {

void WriteTextureTable(Out& out, const std::vector<AnimTextureEntry>& entries) {
  out.U16(std::uint16_t(entries.size()));
  for (const AnimTextureEntry& entry : entries) {
    out.U8(entry.kind);
    if (entry.kind != 0 && entry.kind != 1 && entry.kind != 128) continue;
    out.String(entry.name);
    if (entry.kind == 1)
      out.U16(std::uint16_t(entry.x))
          .U16(std::uint16_t(entry.y))
          .U16(std::uint16_t(entry.widthLessOne))
          .U16(std::uint16_t(entry.heightLessOne));
  }
}

void WriteKeyFrame(Out& out, const AnimKeyFrame& frame) {
  out.U16(std::uint16_t(frame.duration));
  for (std::int16_t variable : frame.variables) out.U16(std::uint16_t(variable));
  out.U32(frame.flags[0]).U32(frame.flags[1]);
  std::size_t total = 0;
  for (const auto& group : frame.shapeGroups) total += group.size();
  out.U8(frame.shapeCount.value_or(std::uint8_t(total)));
  for (const auto& group : frame.shapeGroups) {
    out.U8(std::uint8_t(group.size()));
    for (const AnimShape& shape : group)
      out.U8(shape.kind)
          .F32(shape.extentA)
          .F32(shape.extentB)
          .F32(shape.x)
          .F32(shape.y)
          .U16(std::uint16_t(shape.angle));
  }
  out.U8(std::uint8_t(frame.points.size()));
  for (const auto& [x, y] : frame.points) out.U32(std::uint32_t(x)).U32(std::uint32_t(y));
}

}  // namespace

Bytes WriteAnimationSet(const AnimSetFile& set) {
  Bytes bytes;
  Out out(bytes);
  out.U8(set.version).U8(std::uint8_t(set.references.size()));
  for (const AnimReference& reference : set.references)
    out.U8(reference.present ? 1 : 0).U32(reference.takeId);
  out.U8(std::uint8_t(set.resources.size()));
  for (const AnimResourceBlock& block : set.resources) {
    out.U8(block.holderKind);
    if (block.holderKind == 0) WriteTextureTable(out, block.textures);
  }
  out.U32(std::uint32_t(set.takes.size()));
  for (const AnimTake& take : set.takes) {
    out.U32(take.id).U16(take.variables[0]).U16(take.variables[1]).U8(take.loop);
    out.U32(take.keyFrameCount.value_or(std::uint32_t(take.keyFrames.size())));
    for (const AnimKeyFrame& frame : take.keyFrames) WriteKeyFrame(out, frame);
    out.U8(std::uint8_t(take.layers.size()));
    for (const AnimLayerRecord& layer : take.layers) {
      out.U8(layer.kind).U32(layer.size.value_or(std::uint32_t(layer.body.size())));
      bytes.insert(bytes.end(), layer.body.begin(), layer.body.end());
    }
  }
  out.U32(std::uint32_t(set.aliases.size()));
  for (const auto& [alias, target] : set.aliases) out.U32(alias).U32(target);
  return bytes;
}

AnimLayerRecord WritePrimitiveLayer(const AnimPrimitiveLayer& layer) {
  AnimLayerRecord record;
  record.kind = layer.kind;
  Out out(record.body);
  out.U8(layer.blend).U8(layer.sampler).U8(layer.mode).U8(layer.flags);
  out.U16(layer.frameCount.value_or(std::uint16_t(layer.frames.size())));
  for (const AnimLayerFrame& frame : layer.frames) {
    out.Floats(frame.transform.data(), frame.transform.size()).U32(frame.color).U16(frame.texture);
    for (std::int16_t value : frame.values) out.U16(std::uint16_t(value));
  }
  return record;
}

AnimLayerRecord WriteTrailLayer(const AnimTrailLayer& layer) {
  constexpr std::uint8_t kTrailKind = 7;
  AnimLayerRecord record;
  record.kind = kTrailKind;
  Out out(record.body);
  out.U8(layer.blend).U8(layer.sampler).U16(0).U16(layer.width).U16(layer.length);
  out.U16(layer.frameCount.value_or(std::uint16_t(layer.frames.size())));
  for (const AnimTrailFrame& frame : layer.frames)
    out.U32(frame.color)
        .U16(frame.texture)
        .U16(std::uint16_t(frame.u))
        .U16(std::uint16_t(frame.v))
        .U16(std::uint16_t(frame.w))
        .U16(std::uint16_t(frame.h));
  return record;
}

AnimLayerRecord WriteEffectLayer(const AnimEffectLayer& layer) {
  constexpr std::uint8_t kEffectKind = 6;
  AnimLayerRecord record;
  record.kind = kEffectKind;
  Out out(record.body);
  for (int shift = 24; shift >= 0; shift -= 8) out.U8(std::uint8_t(layer.color >> shift));
  out.Floats(layer.transform.data(), layer.transform.size());
  out.U32(layer.nameLength.value_or(std::uint32_t(layer.effect.size())));
  record.body.insert(record.body.end(), layer.effect.begin(), layer.effect.end());
  out.U16(layer.startFrame).U16(layer.stopFrame);
  return record;
}

namespace {

std::uint32_t Pack(int r, int g, int b, int a) {
  return std::uint32_t(r) << 24 | std::uint32_t(g) << 16 | std::uint32_t(b) << 8 | std::uint32_t(a);
}

// Four 32 x 32 cells of a figure that swings its arms: cell i holds the pose of step i.
Rgba HeroSheet() {
  Rgba sheet(128, 32);
  for (std::uint32_t y = 0; y < 32; ++y)
    for (std::uint32_t x = 0; x < 128; ++x) {
      const int cell = int(x / 32), cx = int(x % 32) - 16, cy = int(y) - 16;
      const bool head = cx * cx + (cy + 9) * (cy + 9) < 20;
      const bool body = std::abs(cx) < 3 && cy > -5 && cy < 6;
      const int swing = (cell % 2 == 0 ? 1 : -1) * (cy - 6) / 2;
      const bool legs = cy >= 6 && cy < 15 && (std::abs(cx - swing) < 2 || std::abs(cx + swing) < 2);
      const bool arms = cy > -4 && cy < -1 && std::abs(cx) < 9 - cell;
      sheet.Set(x, y, head || body || legs || arms ? Pack(240, 200 - cell * 30, 80 + cell * 40, 255) : 0);
    }
  return sheet;
}

AnimKeyFrame Step(std::int16_t duration, std::int16_t cell) {
  AnimKeyFrame frame;
  frame.duration = duration;
  frame.variables[0] = cell;
  frame.flags[0] = cell == 0 ? 1u : 0u;
  frame.shapeGroups[0].push_back({.kind = 0, .extentA = 8, .extentB = 14, .x = 0, .y = 2, .angle = 0});
  frame.shapeGroups[1].push_back({.kind = 1, .extentA = 6, .extentB = 6, .x = 0, .y = -9, .angle = 0});
  frame.points.push_back({0, 15});
  return frame;
}

constexpr std::int16_t kCell = 32;

// A layer frame at (x, y) with the given i16 values (the source rectangle, then the kind's extras).
AnimLayerFrame PlacedFrame(float x, float y, std::uint32_t color, std::vector<std::int16_t> values) {
  AnimLayerFrame frame{.color = color, .values = std::move(values)};
  frame.transform[12] = x;
  frame.transform[13] = y;
  return frame;
}

// Sheet cell `cell`'s rectangle followed by `extras`.
std::vector<std::int16_t> Cell(std::int16_t cell, std::vector<std::int16_t> extras = {}) {
  std::vector<std::int16_t> values = {std::int16_t(cell * kCell), 0, kCell, kCell};
  values.insert(values.end(), extras.begin(), extras.end());
  return values;
}

// The figure itself, one cell per key frame, centred on the actor.
AnimLayerRecord Body(const std::vector<std::int16_t>& cells) {
  AnimPrimitiveLayer body{.kind = 0, .flags = 1};
  for (std::int16_t cell : cells) body.frames.push_back(PlacedFrame(-16, -16, 0xFFFFFFFF, Cell(cell)));
  return WritePrimitiveLayer(body);
}

// A take that shows every layer kind over the walk: a parallel shadow, a ring halo, a cylinder, the
// body, a composite badge keyed through binder 0 (the walk's first cell) and a trail.
AnimTake Showcase() {
  constexpr std::uint8_t kRing = 1, kCylinder = 2, kParallel = 3, kComposite = 128;
  constexpr std::uint8_t kAdditive = 2, kBinderZero = 2, kLinearClamp = 3;
  AnimTake take{.id = 3, .variables = {4, 2}, .loop = 1};
  AnimPrimitiveLayer shadow{.kind = kParallel},
      halo{.kind = kRing, .blend = kAdditive, .sampler = kLinearClamp};
  AnimPrimitiveLayer cylinder{.kind = kCylinder}, badge{.kind = kComposite, .mode = kBinderZero};
  AnimTrailLayer trail{.blend = kAdditive, .sampler = kLinearClamp, .width = 6, .length = 24};
  std::vector<std::int16_t> cells;
  for (std::int16_t cell = 0; cell < 4; ++cell) {
    take.keyFrames.push_back(Step(6, cell));
    cells.push_back(cell);
    shadow.frames.push_back(PlacedFrame(-10, 10, 0x60000000, Cell(cell, {std::int16_t(12 + cell), 0})));
    halo.frames.push_back(PlacedFrame(0, 0, 0x80FFE080, Cell(cell, {18, std::int16_t(24 + cell), 24})));
    cylinder.frames.push_back(PlacedFrame(24, 8, 0xC080C0FF, Cell(cell, {8, 4, 20, 12})));
    badge.frames.push_back(
        PlacedFrame(12, -28, 0xFFFFFFFF, {std::int16_t((3 - cell) * kCell + 8), 8, 16, 16}));
    trail.frames.push_back({.color = 0xA0FFFFFF - std::uint32_t(cell) * 0x00200000,
                            .u = std::int16_t(cell * kCell),
                            .w = kCell,
                            .h = kCell});
  }
  take.layers = {WritePrimitiveLayer(shadow),   WritePrimitiveLayer(halo),
                 WritePrimitiveLayer(cylinder), Body(cells),
                 WritePrimitiveLayer(badge),    WriteTrailLayer(trail)};
  return take;
}

// A walk of twelve short key frames whose effect layer plays the particle definition from key frame 3
// and stops it from key frame 10 on, so the particles burst and fade while the figure walks on.
AnimTake Burst() {
  constexpr std::int16_t kKeyFrames = 12;
  AnimTake take{.id = 4, .variables = {4, 0}, .loop = 0};
  std::vector<std::int16_t> cells;
  for (std::int16_t key = 0; key < kKeyFrames; ++key) {
    take.keyFrames.push_back(Step(3, key % 4));
    cells.push_back(key % 4);
  }
  take.layers = {Body(cells),
                 WriteEffectLayer({.effect = "demo_particle.eft", .startFrame = 3, .stopFrame = 10})};
  return take;
}

}  // namespace

DemoAnimation MakeDemoAnimation(const std::string& sheetName) {
  AnimSetFile set;
  set.references = {{true, 1}, {false, 0}, {false, 0}};
  set.resources.push_back({.holderKind = 0, .textures = {{.kind = 0, .name = sheetName}}});
  AnimTake walk{.id = 1, .variables = {4, 0}, .loop = 1};
  for (std::int16_t cell = 0; cell < 4; ++cell) walk.keyFrames.push_back(Step(6, cell));
  walk.layers = {Body({0, 1, 2, 3})};
  AnimTake wave{.id = 2, .variables = {2, 1}, .loop = 0};
  wave.keyFrames = {Step(10, 1), Step(10, 3)};
  wave.layers = {Body({1, 3})};
  AnimTake settle{.id = kContinuesPreviousTake, .loop = 0};
  settle.keyFrames = {Step(20, 0)};
  settle.layers = {Body({0})};
  set.takes = {walk, wave, settle, Showcase(), Burst()};
  set.aliases = {{10, 1}, {20, 2}};
  return {WriteAnimationSet(set), HeroSheet()};
}

namespace {

// A 32 x 32 crate at the left (planks in two browns, a darker frame and cross) and an 8 x 160 wall strip
// right of it.
Rgba ActorTiles() {
  Rgba tiles(40, 160);
  for (std::uint32_t y = 0; y < 160; ++y)
    for (std::uint32_t x = 0; x < 40; ++x) {
      if (x >= 32) {
        tiles.Set(x, y, (y / 8) % 2 == 0 ? Pack(120, 130, 150, 255) : Pack(90, 100, 125, 255));
      } else if (y < 32) {
        const bool frame = x < 3 || x > 28 || y < 3 || y > 28;
        const bool cross = std::abs(int(x) - int(y)) < 2 || std::abs(int(x) + int(y) - 31) < 2;
        const std::uint32_t plank = (y / 6) % 2 == 0 ? Pack(190, 130, 70, 255) : Pack(170, 112, 58, 255);
        tiles.Set(x, y, frame || cross ? Pack(110, 70, 35, 255) : plank);
      }
    }
  return tiles;
}

// A key frame with the same box (half extents a x b) in each shape group.
AnimKeyFrame BoxedFrame(std::int16_t duration, float a, float b) {
  AnimKeyFrame frame;
  frame.duration = duration;
  AnimShape box;
  box.extentA = a;
  box.extentB = b;
  for (auto& group : frame.shapeGroups) group.push_back(box);
  return frame;
}

}  // namespace

ActorsAnimation MakeActorsAnimation(const std::string& sheetName, const std::string& tilesName) {
  constexpr std::uint8_t kComposite = 128, kBinderZero = 2;
  AnimSetFile set;
  set.references = {{true, 10}};
  set.resources.push_back({.textures = {{.kind = 0, .name = sheetName}, {.kind = 0, .name = tilesName}}});
  AnimTake hero;
  hero.id = 10;
  hero.loop = 1;
  for (std::int16_t cell = 0; cell < 4; ++cell) hero.keyFrames.push_back(BoxedFrame(6, 10, 14));
  hero.layers = {Body({0, 1, 2, 3})};
  AnimTake crate;
  crate.id = 11;
  crate.keyFrames = {BoxedFrame(1, 16, 16)};
  AnimLayerFrame planks = PlacedFrame(-16, -16, 0xFFFFFFFF, {0, 0, 32, 32});
  planks.texture = 1;
  AnimPrimitiveLayer plain, badge;
  plain.frames = {planks};
  badge.kind = kComposite;
  badge.mode = kBinderZero;
  badge.frames = {PlacedFrame(-8, -8, 0xFFFFFFFF, {8, 8, 16, 16})};
  crate.layers = {WritePrimitiveLayer(plain), WritePrimitiveLayer(badge)};
  AnimTake wall;
  wall.id = 12;
  wall.keyFrames = {BoxedFrame(1, 4, 80)};
  AnimLayerFrame strip = PlacedFrame(-4, -80, 0xFFFFFFFF, {32, 0, 8, 160});
  strip.texture = 1;
  plain.frames = {strip};
  wall.layers = {WritePrimitiveLayer(plain)};
  set.takes = {hero, crate, wall};
  return {WriteAnimationSet(set), ActorTiles()};
}

}  // namespace vemra::assets
