#include "effects/kinds/geometry/geometry_kinds.h"

#include <cstring>
#include <mutex>

#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/geometry/eft_orb.h"
#include "effects/kinds/geometry/eft_ring.h"
#include "effects/kinds/geometry/eft_shine.h"

namespace Ov {
namespace {

// The kind's own default bytes past the common header.
template <class Block>
void EnterDefaults(cEftKindInfo& info) {
  const Block defaults;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&defaults);
  std::memcpy(info.defaults.data() + cEftParam::kCommonSize, bytes + cEftParam::kCommonSize,
              sizeof(Block) - cEftParam::kCommonSize);
}

std::once_flag gRegistered;

}  // namespace

void RegisterGeometryKinds() {
  RegisterEffectKinds();
  std::call_once(gRegistered, [] {
    cEftKindInfo& ring = EffectKindEntry(kEftRing);
    ring.factory = &MakeEftTask<tEftRing>;
    EnterDefaults<RingParam>(ring);
    ring.checks.push_back(&CheckRingBlock);
    ring.sharedBuffers = &tEftRing::SharedBuffers;
    cEftKindInfo& shine = EffectKindEntry(kEftShine);
    shine.factory = &MakeEftTask<tEftShine>;
    EnterDefaults<ShineParam>(shine);
    shine.checks.push_back(&CheckShineBlock);
    shine.sharedBuffers = &tEftShine::SharedBuffers;
    cEftKindInfo& orb = EffectKindEntry(kEftOrb);
    orb.factory = &MakeEftTask<tEftOrb>;
    EnterDefaults<OrbParam>(orb);
  });
}

}  // namespace Ov
