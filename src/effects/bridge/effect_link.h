#pragma once

// What the bridge hangs on each group it starts (the group's `user` word): the group's draw
// registrations of this frame, the caller's update bits and the render-slot connection that draws it.
// Links come from a pool the bridge owns; a link lives exactly as long as its group.

#include <cstdint>
#include <deque>
#include <vector>

#include "render/script/draw_command_slot.h"

namespace Ov {
class cEftGroup;
}

namespace Torvan {

class EffectAPI;

struct EffectLink {
  // The group's entries of the draw table this frame: [firstDraw, endDraw). u32, since the table grows
  // without bound.
  std::uint32_t firstDraw = 0;
  std::uint32_t endDraw = 0;
  std::uint32_t updateBits = 0;
  SlotConnection connection;
  // What the slot's draw call reaches.
  EffectAPI* api = nullptr;
  Ov::cEftGroup* group = nullptr;
};

class EffectLinkPool {
 public:
  // A link with every field cleared.
  EffectLink* Take();
  // Ends the link's connection and keeps the record for the next Take.
  void Give(EffectLink* link);
  std::size_t LiveCount() const { return records_.size() - free_.size(); }

 private:
  std::deque<EffectLink> records_;  // records never move
  std::vector<EffectLink*> free_;
};

}  // namespace Torvan
