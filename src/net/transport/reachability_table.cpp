#include "net/transport/reachability_table.h"

#include <algorithm>

namespace Brel::Net {

ReachabilityTable::Entry& ReachabilityTable::Touch(const Endpoint& endpoint, std::uint32_t now) {
  auto found = entries_.find(endpoint);
  if (found == entries_.end()) {
    if (entries_.size() >= capacity_) {
      std::erase_if(entries_,
                    [&](const auto& entry) { return now - entry.second.lastSeen > kEntryLifetime; });
      if (entries_.size() >= capacity_ && !entries_.empty()) {
        entries_.erase(std::max_element(entries_.begin(), entries_.end(), [&](const auto& a, const auto& b) {
          return now - a.second.lastSeen < now - b.second.lastSeen;
        }));
      }
    }
    found = entries_.emplace(endpoint, Entry{}).first;
  } else if (now - found->second.lastSeen > kEntryLifetime) {
    found->second = Entry{};
  }
  found->second.lastSeen = now;
  return found->second;
}

const ReachabilityTable::Entry* ReachabilityTable::Find(const Endpoint& endpoint, std::uint32_t now) const {
  const auto found = entries_.find(endpoint);
  if (found == entries_.end() || now - found->second.lastSeen > kEntryLifetime) return nullptr;
  return &found->second;
}

}  // namespace Brel::Net
