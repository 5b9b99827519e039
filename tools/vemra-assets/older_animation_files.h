#pragma once

// Writer for 2D animation set files of versions 10 to 16, whose key frames hold their drawable parts
// directly. Plain structs mirroring the records, written byte for byte (little-endian, no padding);
// the fields a version does not have are left out, so one description writes every version. Counts
// come from the vectors unless a record says otherwise, so tests can write files that lie about them.

#include "animation_files.h"
#include "image_files.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vemra::assets {

constexpr std::uint32_t kOlderAliasRecord = 0xFFFFFFFF;

// Versions 10-11: `name` in a 128-byte field. 12-16: kind 0 file, 4 file with sub-rectangle (x, y,
// width and height as u32), any other kind an embedded engine bitmap of `bitmap`.
struct OldTextureEntry {
  std::uint8_t kind = 0;
  std::string name{};
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  Rgba bitmap{};
};

// Left, top, right, bottom inclusive, in pixels.
struct OldShape {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::int16_t angle = 0;
};

struct OldPart {
  std::uint32_t texture = 0;
  std::uint8_t kind = 0;  // versions 15-16: 0 sprite, 1 ring, 2 cylinder, 3 sheared sprite
  std::int16_t x = 0, y = 0, width = 0, height = 0;
  std::vector<std::int16_t> kindValues{};  // versions 15-16: ring 3, cylinder 4, shear 2 values
  std::int16_t offsetX = 0, offsetY = 0;
  std::uint8_t transformFlag = 1;  // 2: the block below follows; 0: twice the size
  std::int16_t blend = 0;
  std::array<std::uint8_t, 4> argb = {255, 255, 255, 255};
  std::int16_t scaleX = 100, scaleY = 100;
  std::int16_t pitch = 0, yaw = 0, roll = 0;
  std::uint8_t compositeMode = 0;  // 2-7: composite sprite over binder mode - 2
  std::uint8_t flags = 0;          // version 16: bit 0 keeps a source record
};

struct OldKeyFrame {
  std::int16_t duration = 1;
  std::optional<std::uint8_t> entryCount{};  // default: parts + the take's hidden count
  std::vector<OldPart> parts{};
  std::array<std::int16_t, 24> variables{};
  std::array<std::uint32_t, 2> flags{};
  // Versions 14-16: a shape count and three groups; 10-13: the legacy box (group 1) and groups 2-3.
  std::optional<std::uint8_t> shapeCount{};  // 14-16; default: the groups' total
  std::optional<OldShape> legacyBox{};       // 10-13
  std::array<std::vector<OldShape>, 3> shapeGroups{};
  std::vector<std::pair<std::int32_t, std::int32_t>> points{};  // 10-13: exactly three are written
};

struct OldTake {
  std::uint32_t id = 0;  // kContinuesPreviousTake: continues the take before it
  std::array<std::uint16_t, 2> variables{};
  std::uint8_t loop = 0;
  std::uint8_t hidden = 0;  // X: hidden entries, 66 bytes each
  std::optional<std::uint32_t> keyFrameCount{};
  std::vector<OldKeyFrame> keyFrames{};
};

struct OldRecord {
  OldTake take{};
  bool alias = false;  // an alias record of `aliasId` to `take.id`
  std::uint32_t aliasId = 0;
};

struct OldSetFile {
  std::uint8_t version = 16;
  std::vector<AnimReference> references{};
  std::vector<OldTextureEntry> textures{};
  std::uint16_t ignoredRecords = 0;
  std::vector<OldRecord> records{};
};

Bytes WriteOldAnimationSet(const OldSetFile& set);

// The demo's hero as a version-16 file over the same 4-cell sheet (`sheetName`, relative to the set's
// folder): take 1 walks the cells, a sheared shadow and a ring halo under each; take 2 waves, tinted and
// turned, and take 20 is an alias of it.
Bytes MakeOldDemoAnimation(const std::string& sheetName);

}  // namespace vemra::assets
