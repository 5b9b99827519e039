#include "net/transport/recent_endpoints.h"

#include <algorithm>
#include <iterator>

namespace Brel::Net {

void RecentEndpoints::Remember(const Endpoint& endpoint, std::uint32_t now) {
  auto found = seen_.find(endpoint);
  if (found != seen_.end()) {
    found->second = now;
    return;
  }
  if (seen_.size() >= capacity_) MakeRoom(now);
  seen_.emplace(endpoint, now);
}

bool RecentEndpoints::Contains(const Endpoint& endpoint, std::uint32_t now) const {
  const auto found = seen_.find(endpoint);
  return found != seen_.end() && now - found->second <= maxAge_;
}

void RecentEndpoints::MakeRoom(std::uint32_t now) {
  std::erase_if(seen_, [&](const auto& entry) { return now - entry.second > maxAge_; });
  if (seen_.size() < capacity_) return;
  const auto oldest = std::max_element(seen_.begin(), seen_.end(), [&](const auto& a, const auto& b) {
    return now - a.second < now - b.second;
  });
  seen_.erase(oldest);
}

bool AnswerLimiter::Allow(const Endpoint& source, std::uint32_t now) {
  auto found = windows_.find(source);
  if (found == windows_.end()) {
    if (windows_.size() >= capacity_) {
      std::erase_if(windows_, [&](const auto& entry) { return now - entry.second.start >= 1000; });
      // Every entry busy this second: new sources wait until one is.
      if (windows_.size() >= capacity_) return false;
    }
    found = windows_.emplace(source, Window{now, 0}).first;
  } else if (now - found->second.start >= 1000) {
    found->second = Window{now, 0};
  }
  if (found->second.answers >= perSecond_) return false;
  ++found->second.answers;
  return true;
}

}  // namespace Brel::Net
