#pragma once

// What the bridge hangs on each group it starts (the group's `user` word): the group's draw
// registrations of this frame, the caller's update bits and the render-slot connection that draws it.
// Links come from pools the bridge owns; a link lives exactly as long as its group. Effect actors and
// effect layers hang records of the same form (effect_actor_link.h, effect_layer.h).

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

// Link records of one kind (EffectLink or a record built on it); records never move, so a group's user
// word stays valid while the group lives.
template <class Link>
class LinkPool {
 public:
  // A link with every field cleared.
  Link* Take() {
    if (free_.empty()) return &records_.emplace_back();
    Link* link = free_.back();
    free_.pop_back();
    return link;
  }
  // Ends the link's connection, clears it and keeps the record for the next Take.
  void Give(Link* link) {
    link->connection.Disconnect();
    *link = Link{};
    free_.push_back(link);
  }
  std::size_t LiveCount() const { return records_.size() - free_.size(); }

 private:
  std::deque<Link> records_;
  std::vector<Link*> free_;
};

using EffectLinkPool = LinkPool<EffectLink>;

}  // namespace Torvan
