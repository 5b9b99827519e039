#include "effects/bridge/effect_link.h"

namespace Torvan {

EffectLink* EffectLinkPool::Take() {
  if (free_.empty()) return &records_.emplace_back();
  EffectLink* link = free_.back();
  free_.pop_back();
  return link;
}

void EffectLinkPool::Give(EffectLink* link) {
  link->connection.Disconnect();
  link->firstDraw = 0;
  link->endDraw = 0;
  link->updateBits = 0;
  link->api = nullptr;
  link->group = nullptr;
  free_.push_back(link);
}

}  // namespace Torvan
