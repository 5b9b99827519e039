#pragma once

// Torvan::EffectActorLink: what the bridge hangs on the group of an effect actor (its `user` word). The
// effect link's draw range and update bits, the render-slot connection that ConnectRenderSlot makes,
// and the actor itself, which the link keeps alive while the group lives.

#include <memory>

#include "effects/bridge/effect_link.h"

namespace Torvan {

class OvActor;

struct EffectActorLink : EffectLink {
  std::shared_ptr<OvActor> actor;
};

using EffectActorLinkPool = LinkPool<EffectActorLink>;

}  // namespace Torvan
