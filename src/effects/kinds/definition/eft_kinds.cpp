#include "effects/kinds/definition/eft_kinds.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "platform/services/debug_output.h"

namespace Ov {

const char* const kEftKindNames[kEftKindCount] = {"UNKNOWN", "PARTICLE", "SHINE", "RING",   "ORB",
                                                  "SPIRAL",  "ELECT",    "SPARK", "RIPPLE", "BLUR",
                                                  "FXLINE",  "ZANBBD",   "ZANPLU"};
const char* const kEftKindDisplayNames[kEftKindCount] = {
    "不明",   "パーティクル",     "光源",   "輪っか", "球体",  "螺旋軌跡", "放電", "火花",
    "さざ波", "スクリーンブラー", "効果線", "点軌跡", "線軌跡"};

namespace {

std::array<cEftKindInfo, kEftKindCount> gKinds;
std::once_flag gRegistered;

constexpr std::uint16_t kBlockSizes[kEftKindCount] = {0,   472, 284, 388, 288, 332, 300,
                                                      320, 280, 240, 256, 256, 272};

bool IsEmitterKind(std::uint8_t kind) {
  return kind == kEftParticle || kind == kEftSpiral || kind == kEftElect || kind == kEftSpark;
}

// Zero counts would divide: an animated texture slot steps through columns x rows cells, and the
// emission clock takes the frame number modulo the interval.
void CheckTextureGrids(cEftParam& block) {
  static constexpr const char* kColumns[3] = {"slot0.columns", "slot1.columns", "slot2.columns"};
  static constexpr const char* kRows[3] = {"slot0.rows", "slot1.rows", "slot2.rows"};
  for (int i = 0; i < 3; ++i) {
    ClampBlockField<std::uint8_t>(block, kColumns[i], block.slots[i].columns, 1, 255);
    ClampBlockField<std::uint8_t>(block, kRows[i], block.slots[i].rows, 1, 255);
  }
}

void CheckEmissionIntervals(cEftParam& block) {
  cEftEmitPart& emit = EmitPart(block);
  ClampBlockField<std::uint8_t>(block, "intervalMin", emit.intervalMin, 1, 255);
  ClampBlockField<std::uint8_t>(block, "intervalMax", emit.intervalMax, 1, 255);
}

void EnterKind(std::uint8_t kind) {
  cEftKindInfo& info = gKinds[kind];
  info.blockSize = kBlockSizes[kind];
  info.emitter = IsEmitterKind(kind);
  info.defaults.assign(info.blockSize, 0);
  cEftParam common;
  common.size = info.blockSize;
  common.kind = kind;
  std::memcpy(info.defaults.data(), &common, sizeof common);
  info.checks.push_back(&CheckTextureGrids);
  if (info.emitter) {
    const cEftEmitPart emit;
    std::memcpy(info.defaults.data() + cEftEmitPart::kOffset, &emit, sizeof emit);
    info.checks.push_back(&CheckEmissionIntervals);
  }
}

}  // namespace

void RegisterEffectKinds() {
  std::call_once(gRegistered, [] {
    for (std::uint8_t kind = 1; kind < kEftKindCount; ++kind) EnterKind(kind);
  });
}

const cEftKindInfo* EffectKind(std::uint8_t kind) {
  if (kind == kEftUnknown || kind >= kEftKindCount || gKinds[kind].blockSize == 0) return nullptr;
  return &gKinds[kind];
}

cEftKindInfo& EffectKindEntry(std::uint8_t kind) {
  if (kind == kEftUnknown || kind >= kEftKindCount)
    throw std::out_of_range("Ov::EffectKindEntry: no such kind");
  return gKinds[kind];
}

void ReportClampedField(const cEftParam& block, std::string_view field, long long was, long long now) {
  const char* name = block.kind < kEftKindCount ? kEftKindNames[block.kind] : kEftKindNames[0];
  char line[160];
  std::snprintf(line, sizeof line, "effect definition: %s %.*s %lld out of range, using %lld\n", name,
                static_cast<int>(field.size()), field.data(), was, now);
  vemra::platform::WriteDebugOutput(line);
}

}  // namespace Ov
