#pragma once

// The effect kinds the engine knows: for each of the twelve element kinds its block size and default
// block, whether it is an emitter, its task factory, the checks a loaded block runs, and the shared
// buffers the effect singleton builds for it. RegisterEffectKinds() fills the table once (the library is
// static, so nothing registers itself from a static initialiser); the kinds then add their factory,
// defaults and checks through EffectKindEntry before any definition is loaded. After start-up the table
// is read only.

#include <cstdint>
#include <string_view>
#include <vector>

#include "effects/kinds/definition/eft_param.h"

namespace Ov {

class cEftGroup;
class sEffect;
class tEftBase;

enum EftKind : std::uint8_t {
  kEftUnknown = 0,
  kEftParticle = 1,
  kEftShine = 2,
  kEftRing = 3,
  kEftOrb = 4,
  kEftSpiral = 5,
  kEftElect = 6,
  kEftSpark = 7,
  kEftRipple = 8,
  kEftBlur = 9,
  kEftFxLine = 10,
  kEftZanbbd = 11,
  kEftZanplu = 12,
  kEftKindCount = 13,
};

// Indexed by kind, entry 0 for unknown kinds.
extern const char* const kEftKindNames[kEftKindCount];
extern const char* const kEftKindDisplayNames[kEftKindCount];

// Makes the task of one element for a group; the task adds itself to the group.
using EftTaskFactory = tEftBase* (*)(const cEftParam& block, cEftGroup* group);
// The factory of a kind whose task is built from the block and the group: `&MakeEftTask<tEftRing>`.
template <class Task>
tEftBase* MakeEftTask(const cEftParam& block, cEftGroup* group) {
  return new Task(block, group);
}
// Brings a loaded block's counts into the range the kind can draw, through ClampBlockField.
using EftBlockCheck = void (*)(cEftParam& block);
// Builds (or, with release set, drops) the kind's buffers the effect singleton keeps.
using EftSharedBuffers = void (*)(sEffect& effect, bool release);

struct cEftKindInfo {
  std::uint16_t blockSize = 0;
  bool emitter = false;
  std::vector<std::uint8_t> defaults;  // blockSize bytes, with `size` and `kind` set
  EftTaskFactory factory = nullptr;
  std::vector<EftBlockCheck> checks;
  EftSharedBuffers sharedBuffers = nullptr;
};

// Enters the twelve kinds with their sizes and the common and emitter defaults; later calls do nothing.
void RegisterEffectKinds();
// The kind's entry, or null for a kind outside 1 to 12 or before RegisterEffectKinds.
const cEftKindInfo* EffectKind(std::uint8_t kind);
// The entry a kind fills at start-up (kinds 1 to 12 only; throws std::out_of_range otherwise).
cEftKindInfo& EffectKindEntry(std::uint8_t kind);

// Clamps one count of a block into [min, max], writing one debug-output line naming the kind and the
// field when it changes.
template <class T>
void ClampBlockField(const cEftParam& block, std::string_view field, T& value, T min, T max);

void ReportClampedField(const cEftParam& block, std::string_view field, long long was, long long now);

template <class T>
void ClampBlockField(const cEftParam& block, std::string_view field, T& value, T min, T max) {
  const T clamped = value < min ? min : (value > max ? max : value);
  if (clamped == value) return;
  ReportClampedField(block, field, static_cast<long long>(value), static_cast<long long>(clamped));
  value = clamped;
}

}  // namespace Ov
