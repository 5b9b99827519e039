#include "effects/kinds/trail/trail_kinds.h"

#include <cstring>
#include <mutex>

#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/trail/eft_spiral.h"
#include "effects/kinds/trail/eft_zanbbd.h"
#include "effects/kinds/trail/eft_zanplu.h"

namespace Ov {

namespace {

template <class Fields>
void SetDefaults(cEftKindInfo& info, const Fields& fields) {
  std::memcpy(info.defaults.data() + Fields::kOffset, &fields, sizeof fields);
}

// Line trails keep the point trail's length limit.
void CheckZanpluCounts(cEftParam& block) {
  cZanpluFields f = ReadKindFields<cZanpluFields>(block);
  ClampBlockField<std::uint8_t>(block, "segments", f.segments, 1, 255);
  ClampBlockField<std::uint8_t>(block, "subdivisions", f.subdivisions, 1, 255);
  WriteKindFields(block, f);
}

void EnterSpiral() {
  cEftKindInfo& info = EffectKindEntry(kEftSpiral);
  info.factory = &MakeEftTask<tEftSpiral>;
  cEftEmitPart emit;
  emit.poolSize = 7;
  emit.emitDuration = 60;
  emit.intervalMin = emit.intervalMax = 10;
  std::memcpy(info.defaults.data() + cEftEmitPart::kOffset, &emit, sizeof emit);
  cSpiralFields f{};
  f.tiltRangeX = f.tiltRangeZ = f.tiltRangeY = 180;
  f.pointsMin = f.pointsMax = 16;
  f.substeps = 1;
  f.orbitRadius = {50.0f, 200.0f, 0, 95, {}};
  f.angularSpeedMin = f.angularSpeedMax = 8.0f;
  f.headWidth = {0.0f, 0.0f, 0, 95, {}};
  f.tailWidth = {15.0f, 15.0f, 0, 95, {}};
  f.centerColorHead = 0xFFFFFFFFu;
  f.centerColorTail = f.edgeColorHead = f.edgeColorTail = 0x00FFFFFFu;
  SetDefaults(info, f);
  info.checks.push_back(&tEftSpiral::CheckCounts);
}

void EnterZanbbd() {
  cEftKindInfo& info = EffectKindEntry(kEftZanbbd);
  info.factory = &MakeEftTask<tEftZanbbd>;
  cZanbbdFields f{};
  f.segments = 16;
  f.subdivisions = 1;
  f.headWidth = 30.0f;
  f.centerHead = f.centerFar = 0xFFFFFFFFu;
  f.edgeHead = f.edgeFar = 0x00FFFFFFu;
  SetDefaults(info, f);
  info.checks.push_back(&tEftZanbbd::CheckCounts);
}

void EnterZanplu() {
  cEftKindInfo& info = EffectKindEntry(kEftZanplu);
  info.factory = &MakeEftTask<tEftZanplu>;
  cZanpluFields f{};
  f.segments = 16;
  f.subdivisions = 1;
  f.widthRatio = 1.0f;
  f.colors[0] = f.colors[1] = 0xFFFFFFFFu;
  for (int i = 2; i < 8; ++i) f.colors[i] = 0x00FFFFFFu;
  SetDefaults(info, f);
  info.checks.push_back(&CheckZanpluCounts);
}

}  // namespace

void RegisterTrailKinds() {
  static std::once_flag entered;
  std::call_once(entered, [] {
    RegisterEffectKinds();
    EnterSpiral();
    EnterZanbbd();
    EnterZanplu();
  });
}

}  // namespace Ov
