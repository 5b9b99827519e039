#include "older_animation_files.h"

#include "byte_writer.h"

#include <algorithm>

namespace vemra::assets {
namespace {

void WriteTextures(Out& out, Bytes& bytes, const OldSetFile& set) {
  out.U16(std::uint16_t(set.textures.size()));
  for (const OldTextureEntry& entry : set.textures) {
    if (set.version <= 11) {
      Bytes field(128, 0);
      std::copy_n(entry.name.begin(), std::min<std::size_t>(entry.name.size(), 128), field.begin());
      bytes.insert(bytes.end(), field.begin(), field.end());
      continue;
    }
    out.U8(entry.kind);
    if (entry.kind == 0 || entry.kind == 4) out.String(entry.name);
    if (entry.kind == 4) out.U32(entry.x).U32(entry.y).U32(entry.width).U32(entry.height);
    if (entry.kind != 0 && entry.kind != 4) {
      const Bytes bitmap = WriteBrbm32(entry.bitmap, entry.bitmap.width);
      bytes.insert(bytes.end(), bitmap.begin(), bitmap.end());
    }
  }
}

void WriteShape(Out& out, const OldShape& shape) {
  out.U32(std::uint32_t(shape.left)).U32(std::uint32_t(shape.top));
  out.U32(std::uint32_t(shape.right)).U32(std::uint32_t(shape.bottom)).U16(std::uint16_t(shape.angle));
}

void WritePart(Out& out, std::uint8_t version, const OldPart& part) {
  out.U32(part.texture);
  if (version >= 15) out.U8(part.kind);
  for (std::int16_t v : {part.x, part.y, part.width, part.height}) out.U16(std::uint16_t(v));
  if (version >= 15)
    for (std::int16_t v : part.kindValues) out.U16(std::uint16_t(v));
  out.U16(std::uint16_t(part.offsetX)).U16(std::uint16_t(part.offsetY)).U8(part.transformFlag);
  if (part.transformFlag == 2) {
    out.U16(std::uint16_t(part.blend));
    for (std::uint8_t byte : part.argb) out.U8(byte);
    for (std::int16_t v : {part.scaleX, part.scaleY, part.pitch, part.yaw, part.roll})
      out.U16(std::uint16_t(v));
  }
  out.U8(part.compositeMode);
  if (version >= 16) out.U8(part.flags);
}

void WriteKeyFrame(Out& out, std::uint8_t version, std::uint8_t hidden, const OldKeyFrame& frame) {
  const std::uint8_t entries = frame.entryCount.value_or(std::uint8_t(frame.parts.size() + hidden));
  out.U16(std::uint16_t(frame.duration)).U8(entries).Zeros(entries + 1u);
  for (const OldPart& part : frame.parts) WritePart(out, version, part);
  for (std::int16_t v : frame.variables) out.U16(std::uint16_t(v));
  out.U32(frame.flags[0]).U32(frame.flags[1]);
  if (version >= 14) {
    std::size_t total = 0;
    for (const auto& group : frame.shapeGroups) total += group.size();
    out.U8(frame.shapeCount.value_or(std::uint8_t(total)));
    for (const auto& group : frame.shapeGroups) {
      out.U8(std::uint8_t(group.size()));
      for (const OldShape& shape : group) WriteShape(out, shape);
    }
    out.U8(std::uint8_t(frame.points.size()));
  } else {
    out.U8(frame.legacyBox ? 1 : 0);
    if (frame.legacyBox)
      for (std::int32_t v :
           {frame.legacyBox->left, frame.legacyBox->top, frame.legacyBox->right, frame.legacyBox->bottom})
        out.U32(std::uint32_t(v));
    for (int group = 1; group < 3; ++group) {
      out.U8(std::uint8_t(frame.shapeGroups[group].size()));
      for (const OldShape& shape : frame.shapeGroups[group]) WriteShape(out, shape);
    }
  }
  const std::size_t points = version >= 14 ? frame.points.size() : 3;
  for (std::size_t p = 0; p < points; ++p) {
    const auto [x, y] = p < frame.points.size() ? frame.points[p] : std::pair<std::int32_t, std::int32_t>{};
    out.U32(std::uint32_t(x)).U32(std::uint32_t(y));
  }
}

}  // namespace

Bytes WriteOldAnimationSet(const OldSetFile& set) {
  Bytes bytes;
  Out out(bytes);
  out.U8(set.version).U8(std::uint8_t(set.references.size()));
  for (const AnimReference& reference : set.references)
    out.U8(reference.present ? 1 : 0).U32(reference.takeId);
  WriteTextures(out, bytes, set);
  out.U16(set.ignoredRecords).Zeros(set.ignoredRecords * 128u);
  out.U32(std::uint32_t(set.records.size()));
  for (const OldRecord& record : set.records) {
    out.U8(0);
    if (record.alias) {
      out.U32(kOlderAliasRecord).U32(record.aliasId).U32(record.take.id);
      continue;
    }
    const OldTake& take = record.take;
    out.U32(take.id).U16(take.variables[0]).U16(take.variables[1]).U8(take.loop).U8(take.hidden);
    out.Zeros(take.hidden * 66u);
    out.U32(take.keyFrameCount.value_or(std::uint32_t(take.keyFrames.size())));
    for (const OldKeyFrame& frame : take.keyFrames) WriteKeyFrame(out, set.version, take.hidden, frame);
  }
  return bytes;
}

Bytes MakeOldDemoAnimation(const std::string& sheetName) {
  constexpr std::int16_t kCell = 32;
  constexpr std::uint8_t kRing = 1, kShearedSprite = 3;
  OldSetFile set{.version = 16};
  set.references = {{true, 1}};
  set.textures = {{.kind = 0, .name = sheetName}};
  auto body = [](std::int16_t cell) {
    return OldPart{
        .x = std::int16_t(cell * kCell), .width = kCell, .height = kCell, .offsetX = 16, .offsetY = 16};
  };
  OldTake walk{.id = 1, .variables = {4, 0}, .loop = 1};
  for (std::int16_t cell = 0; cell < 4; ++cell) {
    OldKeyFrame frame{.duration = 6};
    OldPart shadow = body(cell);
    shadow.kind = kShearedSprite;
    shadow.kindValues = {12, 0};
    shadow.transformFlag = 2;
    shadow.argb = {0x60, 0, 0, 0};
    shadow.scaleY = 30;
    shadow.offsetY = -40;
    OldPart halo{.kind = kRing, .width = kCell, .height = 8, .kindValues = {18, 22, 24}};
    frame.parts = {body(cell), shadow, halo};
    frame.shapeGroups[0] = {{.left = -8, .top = -16, .right = 7, .bottom = 15}};
    frame.points = {{0, -16}};
    walk.keyFrames.push_back(frame);
  }
  OldTake wave{.id = 2, .variables = {2, 1}};
  for (std::int16_t cell : {1, 3}) {
    OldKeyFrame frame{.duration = 10};
    OldPart tinted = body(cell);
    tinted.transformFlag = 2;
    tinted.argb = {0xFF, 0xFF, 0xC0, 0x80};
    tinted.roll = std::int16_t(cell == 1 ? -10 : 10);
    frame.parts = {tinted};
    wave.keyFrames.push_back(frame);
  }
  set.records = {{.take = walk}, {.take = wave}, {.take = {.id = 2}, .alias = true, .aliasId = 20}};
  return WriteOldAnimationSet(set);
}

}  // namespace vemra::assets
