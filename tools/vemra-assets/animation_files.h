#pragma once

// Writer for 2D animation set files of version 17 and later: plain structs mirroring the records,
// written byte for byte (little-endian, no padding). Counts are taken from the vectors unless a record
// says otherwise, so tests can also write files that lie about them. Nothing here depends on the engine.

#include "image_files.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vemra::assets {

constexpr std::uint32_t kContinuesPreviousTake = 0xFFFFFFFE;

struct AnimReference {
  bool present = true;
  std::uint32_t takeId = 0;
};

struct AnimTextureEntry {
  std::uint8_t kind = 0;  // 0 file, 1 file with sub-rectangle, 128 named texture; others: kind byte only
  std::string name;
  std::int16_t x = 0, y = 0, widthLessOne = 0, heightLessOne = 0;  // kind 1 only
};

// A resource block; holder kind 0 is a texture table.
struct AnimResourceBlock {
  std::uint8_t holderKind = 0;
  std::vector<AnimTextureEntry> textures;
};

struct AnimShape {
  std::uint8_t kind = 0;  // 0 box, else sphere
  float extentA = 0, extentB = 0, x = 0, y = 0;
  std::int16_t angle = 0;  // degrees
};

struct AnimKeyFrame {
  std::int16_t duration = 1;  // frames
  std::array<std::int16_t, 24> variables{};
  std::array<std::uint32_t, 2> flags{};
  std::optional<std::uint8_t> shapeCount;  // default: the three groups' total
  std::array<std::vector<AnimShape>, 3> shapeGroups;
  std::vector<std::pair<std::int32_t, std::int32_t>> points;
};

struct AnimLayerRecord {
  std::uint8_t kind = 0;
  Bytes body;
  std::optional<std::uint32_t> size;  // default: the body's size
};

// One frame of a primitive layer record (kinds 0 rectangle, 1 ring, 2 cylinder, 3 parallel, 128
// composite rectangle). `values` follow the texture index as i16: u, v, w, h, then parallel shear x, y;
// ring inner, outer radius, segments; cylinder bottom, top radius, height, segments.
struct AnimLayerFrame {
  std::array<float, 16> transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // rows in order
  std::uint32_t color = 0xFFFFFFFF;                                                    // 0xAARRGGBB
  std::uint16_t texture = 0;  // index into the texture table; 0xFFFF: the frame shows nothing
  std::vector<std::int16_t> values{};
};

struct AnimPrimitiveLayer {
  std::uint8_t kind = 0;
  std::uint8_t blend = 1;
  std::uint8_t sampler = 0;                   // composites: sampler table entry sampler + 2
  std::uint8_t mode = 0;                      // composite mode; unused by the other kinds
  std::uint8_t flags = 0;                     // bit 0: keep each frame's source record
  std::optional<std::uint16_t> frameCount{};  // default: frames.size()
  std::vector<AnimLayerFrame> frames{};
};

struct AnimTrailFrame {
  std::uint32_t color = 0xFFFFFFFF;
  std::uint16_t texture = 0;
  std::int16_t u = 0, v = 0, w = 0, h = 0;
};

// Layer kind 7.
struct AnimTrailLayer {
  std::uint8_t blend = 1;
  std::uint8_t sampler = 0;
  std::uint16_t width = 0;
  std::uint16_t length = 0;                   // points
  std::optional<std::uint16_t> frameCount{};  // default: frames.size()
  std::vector<AnimTrailFrame> frames{};
};

// Layer kind 6, the effect layer: it plays the effect file `effect` (a name in the effect folder) from
// key frame `startFrame` and stops it from `stopFrame` on.
struct AnimEffectLayer {
  std::uint32_t color = 0xFFFFFFFF;                                                    // stored MSB first
  std::array<float, 16> transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // rows in order
  std::string effect;
  std::optional<std::uint32_t> nameLength{};  // default: effect.size()
  std::uint16_t startFrame = 0;
  std::uint16_t stopFrame = 0xFFFF;
};

AnimLayerRecord WritePrimitiveLayer(const AnimPrimitiveLayer& layer);
AnimLayerRecord WriteTrailLayer(const AnimTrailLayer& layer);
AnimLayerRecord WriteEffectLayer(const AnimEffectLayer& layer);

struct AnimTake {
  std::uint32_t id = 0;  // kContinuesPreviousTake: continues the take before it
  std::array<std::uint16_t, 2> variables{};
  std::uint8_t loop = 0;
  std::optional<std::uint32_t> keyFrameCount;  // default: keyFrames.size()
  std::vector<AnimKeyFrame> keyFrames;
  std::vector<AnimLayerRecord> layers;
};

struct AnimSetFile {
  std::uint8_t version = 17;
  std::vector<AnimReference> references;
  std::vector<AnimResourceBlock> resources;
  std::vector<AnimTake> takes;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> aliases;  // alias id, target take id
};

Bytes WriteAnimationSet(const AnimSetFile& set);

// The demo's set: a hero whose takes walk a 4-cell sprite sheet (a rectangle layer each), a take (id 3)
// with a layer of every kind, and the sheet itself.
struct DemoAnimation {
  Bytes set;
  Rgba sheet;
};
// `sheetName`: the texture table's name for the sheet, relative to the set's folder.
DemoAnimation MakeDemoAnimation(const std::string& sheetName);

// The actor demo's set: a hero walk over the hero sheet (id 10, reference take 0), a crate (id 11) and a
// wall (id 12), each with one box in every shape group. The crate carries a composite badge through
// binder 0, so it shows whatever the global animation of reference take 0 shows. `tilesName` names the
// picture of crate and wall (ActorTiles).
struct ActorsAnimation {
  Bytes set;
  Rgba tiles;
};
ActorsAnimation MakeActorsAnimation(const std::string& sheetName, const std::string& tilesName);

}  // namespace vemra::assets
